/*
 * Builds a remote client's figures by running the viewer arithmetic with each repaint taken as an
 * update, then copying its rates and latencies across. The display name is set in every case; the
 * other figures only when the box was found by the stretch's start and the viewer arithmetic gave
 * figures.
 */
#include "figures/client_figures.h"

ClientFigures ClientFiguresOf(const std::string& display, std::span<const ViewerUpdate> repaints,
                              std::optional<int64_t> foundAt,
                              std::span<const PresentRecord> presents, const FrameTicks& ticks,
                              int64_t from, int64_t to) {
    ClientFigures figures;
    figures.display = display;
    // Found exactly at from still counts as followed over the whole stretch.
    if (!foundAt || *foundAt > from)
        return figures;
    const std::optional<ViewerFigures> seen = ViewerFiguresOf(repaints, presents, ticks, from, to);
    if (!seen)
        return figures;
    figures.framesPerS = seen->updatesPerS;
    figures.shownPerS = seen->shownPerS;
    figures.tornPerS = seen->tornPerS;
    figures.latencyMedianMs = seen->latencyMedianMs;
    figures.latencyP99Ms = seen->latencyP99Ms;
    return figures;
}
