#pragma once
// Draws a frame's marker (sweep/frame_marker.h) into a canvas: the marker's place black,
// then its white blocks in one request. No allocation.
#include "platform/canvas.h"

#include <cstdint>

void PaintMarker(TCanvas& canvas, const TRect& place, uint64_t frame);
