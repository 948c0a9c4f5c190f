#include "figures/cell_figures.h"

// In 64 bits: a box at the far edge of the coordinates plus its width passes 32.
bool Overlap(const PixelBox& a, const PixelBox& b) {
    return int64_t(a.x) < int64_t(b.x) + b.width && int64_t(b.x) < int64_t(a.x) + a.width &&
           int64_t(a.y) < int64_t(b.y) + b.height && int64_t(b.y) < int64_t(a.y) + a.height;
}

bool IsWholeFrameCopy(const PixelBox& drawn, const PixelBox& frame) {
    return frame.width > 0 && frame.height > 0 && drawn.x <= frame.x && drawn.y <= frame.y &&
           int64_t(drawn.x) + drawn.width >= int64_t(frame.x) + frame.width &&
           int64_t(drawn.y) + drawn.height >= int64_t(frame.y) + frame.height;
}

std::optional<double> CpuPerFrameUs(int64_t usedNs, int64_t resolutionNs, int32_t frames) {
    if (frames <= 0 || usedNs < resolutionNs)
        return std::nullopt;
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
