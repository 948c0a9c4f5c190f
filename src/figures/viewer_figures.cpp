#include "figures/viewer_figures.h"

#include <vector>

namespace {
constexpr double kNanosecondsPerS = 1e9;
}

ViewerReading ReadMarkers(int32_t top, int32_t bottom) {
    if (top != kFrameUnread && bottom != kFrameUnread && top != bottom)
        return {true, kFrameUnread};
    return {false, bottom != kFrameUnread ? bottom : top};
}

std::optional<ViewerFigures> ViewerFiguresOf(std::span<const ViewerUpdate> updates,
                                             std::span<const PresentRecord> presents,
                                             const FrameTicks& ticks, int64_t from, int64_t to) {
    // The updates as a screen of one marker, a torn one read as no frame: the screen's
    // arithmetic then gives the frames shown and their latency.
    std::vector<ScreenUpdate> screen;
    screen.reserve(updates.size());
    int torn = 0;
    for (const ViewerUpdate& u : updates) {
        const ViewerReading reading = ReadMarkers(u.top, u.bottom);
        torn += reading.torn && u.at >= from && u.at < to;
        screen.push_back({u.at, reading.frame});
    }
    const std::optional<ScreenFigures> shown = ScreenFiguresOf(screen, presents, ticks, from, to);
    if (!shown)
        return std::nullopt;
    ViewerFigures figures;
    figures.updatesPerS = shown->updatesPerS;
    // Only the updates read: the viewer has every update the server sent.
    figures.shownPerS = shown->readPerS;
    figures.tornPerS = torn / (double(to - from) / kNanosecondsPerS);
    figures.latencyMedianMs = shown->latencyMedianMs;
    figures.latencyP99Ms = shown->latencyP99Ms;
    return figures;
}
