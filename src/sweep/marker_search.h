#pragma once
// Finds a frame's paint box in a picture of a whole screen by the frame's two markers
// (sweep/frame_marker.h), for a screen the window was placed on by someone else (a
// remote client's window). No display, no toolkit.
#include "platform/geometry.h"

#include <cstdint>
#include <optional>
#include <span>

// pixels: 0xRRGGBB, row after row, width × height. top, bottom: the markers' places in
// the frame. The frame's top-left corner in the picture where both markers are read at
// their places, the topmost, then leftmost such place; nothing when there is none.
std::optional<TPoint> FindFrame(std::span<const uint32_t> pixels, int32_t width, int32_t height,
                                const TRect& top, const TRect& bottom);
