/*
 * Paints a frame number's marker as a black rectangle with white blocks, using one fill request
 * for all the blocks.
 */
#include "sweep/marker_painter.h"

#include "figures/frame_marker.h"

#include <array>

void PaintMarker(TCanvas& canvas, const TRect& place, uint64_t frame) {
    const std::array<bool, kMarkerBlocks> blocks = MarkerBlocks(frame);
    std::array<TRect, kMarkerBlocks> white{};
    size_t count = 0;
    for (size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i]) {
            // Block i sits i block widths from the left edge and spans the marker's full height.
            // Only set blocks are collected, and count ends the list.
            const int32_t left = place.left + int32_t(i) * kMarkerBlock;
            white[count++] = Rect(left, place.top, left + kMarkerBlock, place.top + kMarkerHeight);
        }
    // The caller's brush color is saved and put back, so painting a marker leaves the canvas brush
    // as it was.
    const TColor brush = canvas.Brush.Color;
    canvas.Brush.Color = clBlack;
    canvas.FillRect(place);
    canvas.Brush.Color = clWhite;
    canvas.FillRects(std::span<const TRect>(white.data(), count));
    canvas.Brush.Color = brush;
}
