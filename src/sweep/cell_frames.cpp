/*
 * Builds a cell's frame rows from its frame log and up to three kinds of sightings: whole-frame
 * copies seen as damage, frames read off the screen, and frames a viewer received. A source whose
 * ring overflowed, or that was not watched, is left absent and the rows go without it. If the
 * frame log itself overflowed, no rows are made at all.
 */
#include "sweep/cell_frames.h"

#include "figures/screen_figures.h"

#include <optional>
#include <span>

std::vector<FrameRow> CellFrameRows(const DamageWatch& damage, const ScreenWatch* screen,
                                    std::optional<UpdateNumbers> screenCell,
                                    const std::vector<ViewerUpdate>* viewer, const FrameLog& log,
                                    const TRect& frame, int64_t from, int64_t to) {
    if (log.Overflowed())
        return {};
    std::vector<FrameAt> copies;
    // Copies are numbered from the watch's start: a ring that went round lost the count.
    if (damage.Count() <= damage.Capacity()) {
        // MatchedCopies pairs the copies found in the whole damage ring with the log's presents.
        copies = MatchedCopies(WholeFrameCopies(damage, 0, damage.Count(), frame), log.Presents());
    }
    std::optional<std::vector<FrameAt>> shown, received;
    if (screen && !screen->Overflowed()) {
        std::vector<ScreenUpdate> updates;
        for (uint64_t i = 0; i < screen->Count(); ++i)
            updates.push_back(screen->At(i));
        // Screen readings are limited to the cell's span from to to, and a failed reading simply
        // leaves shown absent.
        if (auto reading = ReadScreen(updates, log.Presents(), log.Ticks(), from, to, screenCell))
            shown = std::move(reading->shown);
    }
    if (viewer) {
        // A viewer's update read as a screen's: torn ones show no frame.
        std::vector<ScreenUpdate> updates;
        for (const ViewerUpdate& u : *viewer)
            if (const ViewerReading r = ReadMarkers(u.top, u.bottom); !r.torn)
                updates.push_back({u.at, r.frame});
            else
                updates.push_back({u.at, kFrameUnread});
        // The viewer's sightings are not cut at to, so a frame the viewer received after the cell
        // ended still counts as received.
        received = FirstShowings(updates, log.Presents(), log.Ticks(), from, INT64_MAX);
    }
    FrameSightings seen{copies, std::nullopt, std::nullopt};
    if (shown)
        seen.shown = std::span<const FrameAt>(*shown);
    if (received)
        seen.viewer = std::span<const FrameAt>(*received);
    return FrameRowsOf(log.Ticks(), log.Presents(), seen, from, to);
}
