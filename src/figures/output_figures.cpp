/*
 * Turns an output's copies into a cell's figures. Each copy's two markers become one frame number,
 * and the screen arithmetic runs over those updates with the window's presents and ticks; only
 * five of its figures are kept. OutputText builds the line naming the output.
 */
#include "figures/output_figures.h"

#include <cmath>
#include <cstdio>
#include <vector>

OutputFigures OutputFiguresOf(const std::string& name, std::optional<double> refreshHz,
                              std::span<const ViewerUpdate> copies, std::optional<int64_t> foundAt,
                              std::span<const PresentRecord> presents, const FrameTicks& ticks,
                              int64_t from, int64_t to) {
    OutputFigures figures;
    figures.name = name;
    figures.refreshHz = refreshHz;
    // With no find, or a late one, only the name and refresh rate are filled in.
    if (!foundAt || *foundAt > from)
        return figures;
    std::vector<ScreenUpdate> updates;
    updates.reserve(copies.size());
    for (const ViewerUpdate& c : copies)
        updates.push_back({c.at, ReadMarkers(c.top, c.bottom).frame});
    // No update numbers are passed, so a copy is the cell's when its time lies in [from, to).
    const std::optional<ScreenFigures> seen = ScreenFiguresOf(updates, presents, ticks, from, to);
    if (!seen)
        return figures;
    figures.framesPerS = seen->updatesPerS;
    figures.shownPerS = seen->shownPerS;
    figures.droppedPercent = seen->droppedPercent;
    figures.latencyMedianMs = seen->latencyMedianMs;
    figures.latencyP99Ms = seen->latencyP99Ms;
    return figures;
}

std::string OutputText(const std::optional<std::string>& compositor, const std::string& name,
                       std::optional<double> refreshHz) {
    std::string text = compositor.value_or("an unnamed compositor") + ", output " +
                       (name.empty() ? "(unnamed)" : name);
    if (refreshHz) {
        char hz[32];
        // Rounded to two places, and %g drops trailing zeros: 59.9401 prints as "59.94", 60.0 as
        // "60".
        std::snprintf(hz, sizeof hz, ", %g Hz", std::round(*refreshHz * 100) / 100);
        text += hz;
    }
    return text;
}
