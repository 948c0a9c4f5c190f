/*
 * Plain arithmetic on a cell's readings: matching a reported drawing to the frame, CPU time per
 * frame, and dropping the figures tied to the frame's size.
 */
#include "figures/cell_figures.h"

bool IsWholeFrameCopy(const TRect& drawn, const TRect& frame) {
    // An empty frame rectangle never matches, so a box of zero size counts no whole-frame copies.
    return frame.right > frame.left && frame.bottom > frame.top && drawn.left <= frame.left &&
           drawn.top <= frame.top && drawn.right >= frame.right && drawn.bottom >= frame.bottom;
}

std::optional<double> CpuPerFrameUs(int64_t usedNs, int64_t resolutionNs, int32_t frames) {
    if (frames <= 0 || usedNs < resolutionNs)
        return std::nullopt;
    // E.g. 5 000 000 ns over 250 frames gives 5000 µs / 250 = 20 µs.
    return double(usedNs) / 1000.0 / frames;
}

void LeaveOutFrameSizedFigures(CellResult& cell) {
    cell.drawnPerS = std::nullopt;
    cell.drawnPacing = std::nullopt;
    cell.latencyMedianMs = cell.latencyP99Ms = std::nullopt;
    cell.screen = std::nullopt;
    cell.viewer = std::nullopt;
    cell.present = std::nullopt;
}
