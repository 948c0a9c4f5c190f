/*
 * Computes a cell's figures that rest on frame identity. Everything is left absent when the log
 * overflowed, the copy latency is absent when the damage ring wrapped, and the screen figures are
 * absent when the screen watch is missing or overflowed.
 */
#include "sweep/identity_figures.h"

#include "figures/tick_statistics.h"

#include <vector>

IdentityFigures IdentityFiguresOf(const DamageWatch& damage, const ScreenWatch* screen,
                                  std::optional<UpdateNumbers> screenCell, const FrameLog& log,
                                  const TRect& frame, int64_t from, int64_t to) {
    IdentityFigures figures;
    if (log.Overflowed())
        return figures;
    // Copies are numbered from the watch's start: a ring that went round lost the count.
    const uint64_t reports = damage.Count();
    std::vector<FrameAt> matched;
    // A count above capacity means the ring overwrote early copies, and numbering copies from 0
    // would then pair them with the wrong presents.
    if (reports <= damage.Capacity()) {
        const std::vector<int64_t> copies = WholeFrameCopies(damage, 0, reports, frame);
        const std::vector<double> latencies =
            IdentityLatencies(copies, log.Presents(), log.Ticks(), from, to);
        if (!latencies.empty()) {
            figures.latencyMedianMs = Percentile(latencies, 50);
            figures.latencyP99Ms = Percentile(latencies, 99);
            // The matched copies are kept only when latencies exist, for the slip check below.
            matched = MatchedCopies(copies, log.Presents());
        }
    }
    if (screen && !screen->Overflowed()) {
        std::vector<ScreenUpdate> updates;
        const uint64_t count = screen->Count();
        updates.reserve(count);
        // Gathers the watch's updates into one vector for the screen figure functions.
        for (uint64_t i = 0; i < count; ++i)
            updates.push_back(screen->At(i));
        figures.screen =
            ScreenFiguresOf(updates, log.Presents(), log.Ticks(), from, to, screenCell);
        // When the matched copies and the screen's first showings disagree, the copy latencies are
        // dropped but the screen figures are kept. With no matched copies, the check gets an empty
        // list.
        if (CopiesSlipped(matched, FirstShowings(updates, log.Presents(), log.Ticks(), from, to,
                                                 screenCell))) {
            figures.latencyMedianMs.reset();
            figures.latencyP99Ms.reset();
        }
    }
    return figures;
}
