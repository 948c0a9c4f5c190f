#pragma once
// A frame's number as a row of black and white blocks drawn into the frame, so that the
// frame can be recognised in pixels read back from the screen. No display, no toolkit.
//
// A marker is kMarkerBlocks blocks of kMarkerBlock × kMarkerBlock pixels in one row:
//   white, black | the number's kMarkerBits bits, lowest first | the same bits inverted |
//   black, white
// (a bit of 1 is white). The inverted copy is the check: every bit is written twice in
// opposite colours, in two separate halves, so a marker whose blocks come from two frames
// split at any place (a torn update), or that is partly covered by a plain colour, is
// refused rather than read as a third number. The four corners of a block's inner pixels
// (all but its outermost ring) must agree, which also refuses a block torn between its
// rows or within one.
// Numbers wrap at 2^kMarkerBits; UnwrapFrame gives back the whole number.
#include "platform/geometry.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

constexpr int32_t kMarkerBlock = 8; // pixels, each side
constexpr int kMarkerBits = 16;
constexpr int kMarkerGuardBlocks = 2; // at each end
constexpr int kMarkerBlocks = 2 * kMarkerGuardBlocks + 2 * kMarkerBits;
constexpr int32_t kMarkerWidth = kMarkerBlocks * kMarkerBlock; // pixels
constexpr int32_t kMarkerHeight = kMarkerBlock;
// Apart from the frame's edges, past the renderer's inner field's border line.
constexpr int32_t kMarkerInset = 8; // pixels

// The blocks of a marker, left to right: true is white.
std::array<bool, kMarkerBlocks> MarkerBlocks(uint64_t frame);

// Where a marker sits, in the frame's pixels. The one along the bottom edge identifies
// the frame; another (at the top, say) would be a second place of the same kind.
std::optional<TRect> BottomMarker(int32_t frameWidth, int32_t frameHeight);
// The second place, along the top edge, where the frame has room for both apart: a
// picture whose two markers disagree holds parts of two frames (torn).
std::optional<TRect> TopMarker(int32_t frameWidth, int32_t frameHeight);

// The only pixels DecodeMarker looks at, in the marker's pixels: a reader need fill no
// others.
std::span<const TPoint> MarkerCheckedPixels();

// Reads a marker from pixels (0xRRGGBB, row after row, width × height, the marker's
// top-left at pixel 0) of exactly the marker's size; the number modulo 2^kMarkerBits, or
// nothing when the pixels are not one whole marker.
std::optional<uint16_t> DecodeMarker(std::span<const uint32_t> pixels, int32_t width,
                                     int32_t height);

// The whole frame number that was shown as shown (the number modulo 2^kMarkerBits): the
// latest one at or below latest, the highest number the frame can have. Nothing when
// there is none.
std::optional<uint64_t> UnwrapFrame(uint16_t shown, uint64_t latest);
