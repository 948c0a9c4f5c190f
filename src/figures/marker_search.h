#pragma once
// Finds a frame's two markers (sweep/frame_marker.h) in a picture of a whole screen, for a
// screen the window was placed on, and perhaps sized, by someone else (a remote client's
// window, a tiling compositor's). No display, no toolkit.
#include "platform/geometry.h"

#include <cstdint>
#include <optional>
#include <span>

// The markers' top-left corners: the top one, and the bottom one in the same column below.
struct MarkerPair {
    TPoint top, bottom;
    friend bool operator==(const MarkerPair&, const MarkerPair&) = default;
};

// pixels: 0xRRGGBB, row after row, width × height. The topmost, then leftmost marker with
// another one below it in its column, far enough apart for the two markers of one frame;
// nothing when there is none.
std::optional<MarkerPair> FindMarkers(std::span<const uint32_t> pixels, int32_t width,
                                      int32_t height);
