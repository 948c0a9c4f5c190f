/*
 * Builds one row per ticked frame in a time window. It walks the tick table in frame order,
 * advances a cursor through the presents, and binary-searches the sighting lists for each frame's
 * copy, screen showing and viewer time. Every input must be ordered by frame for the cursor and
 * the searches to find anything.
 */
#include "figures/frame_rows.h"

#include <algorithm>

namespace {

// The time of frame in a list in order of frame, if it is there.
std::optional<int64_t> TimeOf(std::span<const FrameAt> list, uint64_t frame) {
    const auto at = std::lower_bound(list.begin(), list.end(), frame,
                                     [](const FrameAt& f, uint64_t n) { return f.frame < n; });
    if (at == list.end() || at->frame != frame)
        return std::nullopt;
    return at->at;
}

} // namespace

std::vector<FrameRow> FrameRowsOf(const FrameTicks& ticks, std::span<const PresentRecord> presents,
                                  const FrameSightings& seen, int64_t from, int64_t to) {
    std::vector<FrameRow> rows;
    // Presents come in order of frame; the first of each frame is the one its copy follows.
    size_t present = 0;
    // Frames below the highest one shown that were never shown count as dropped. With nothing
    // shown this is 0, so no row is dropped.
    const uint64_t lastShown = seen.shown && !seen.shown->empty() ? seen.shown->back().frame : 0;
    for (size_t i = 0; i < ticks.at.size(); ++i) {
        const int64_t tick = ticks.at[i];
        // Frames without a tick and ticks outside [from, to) get no row.
        if (tick == 0 || tick < from || tick >= to)
            continue;
        FrameRow row;
        row.frame = ticks.first + i;
        row.tick = tick;
        // Rows rise in frame, so the cursor only moves forward and scans the presents once in all;
        // when a frame has several presents it stops at the first.
        while (present < presents.size() && presents[present].frame < row.frame)
            ++present;
        if (present < presents.size() && presents[present].frame == row.frame)
            row.present = presents[present].at;
        row.drawn = TimeOf(seen.copies, row.frame);
        if (seen.shown) {
            const std::span<const FrameAt> shown = *seen.shown;
            const auto at = std::lower_bound(
                shown.begin(), shown.end(), row.frame,
                [](const FrameAt& f, uint64_t n) { return f.frame < n; });
            if (at != shown.end() && at->frame == row.frame) {
                row.shown = at->at;
                // The first showing in the list has none before it, so sinceShownNs stays empty
                // there.
                if (at != shown.begin())
                    row.sinceShownNs = at->at - (at - 1)->at;
            }
            row.dropped = !row.shown && row.frame < lastShown;
        }
        if (seen.viewer)
            row.viewer = TimeOf(*seen.viewer, row.frame);
        rows.push_back(row);
    }
    return rows;
}
