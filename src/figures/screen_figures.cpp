#include "figures/screen_figures.h"

#include "figures/frame_marker.h"
#include "figures/tick_statistics.h"

#include <algorithm>
#include <vector>

namespace {

constexpr double kNanosecondsPerMs = 1e6;
constexpr double kNanosecondsPerS = 1e9;

struct Percentiles {
    std::optional<double> median, p99;
};
Percentiles Of(std::vector<double> values) {
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return {Percentile(values, 50), Percentile(values, 99)};
}

bool Contains(const std::vector<uint64_t>& sorted, uint64_t frame) {
    return std::binary_search(sorted.begin(), sorted.end(), frame);
}

} // namespace

std::optional<ScreenFigures> ScreenFiguresOf(std::span<const ScreenUpdate> updates,
                                             std::span<const PresentRecord> presents,
                                             const FrameTicks& ticks, int64_t from, int64_t to) {
    if (from >= to)
        return std::nullopt;
    const double seconds = double(to - from) / kNanosecondsPerS;
    ScreenFigures figures;
    std::vector<uint64_t> read; // every frame read, in the order first read
    std::vector<double> latencies, intervals;
    uint64_t highest = 0;              // of read
    std::optional<uint64_t> previous;  // the frame the last read showed
    std::optional<int64_t> lastChange; // in the cell
    size_t presented = 0;              // presents before the update being looked at
    int screenUpdates = 0, shown = 0, repeated = 0, unread = 0;
    for (const ScreenUpdate& u : updates) {
        while (presented < presents.size() && presents[presented].at < u.at)
            ++presented;
        const bool inCell = u.at >= from && u.at < to;
        screenUpdates += inCell;
        // The frame on the screen was presented before the update was reported; frames
        // of before the log are numbered below its first.
        const uint64_t latest =
            presented > 0 ? presents[presented - 1].frame : (ticks.first > 0 ? ticks.first - 1 : 0);
        const std::optional<uint64_t> frame =
            u.frame == kFrameUnread ? std::nullopt : UnwrapFrame(uint16_t(u.frame), latest);
        if (!frame) {
            unread += inCell;
            continue;
        }
        const bool changed = previous != frame;
        previous = frame;
        // Frames come in order; only one shown again after a later one is searched for.
        const bool firstTime =
            changed && (read.empty() || *frame > highest ||
                        std::find(read.begin(), read.end(), *frame) == read.end());
        if (firstTime) {
            read.push_back(*frame);
            highest = std::max(highest, *frame);
        }
        if (!inCell)
            continue;
        if (!changed) {
            ++repeated;
            continue;
        }
        ++shown;
        if (lastChange)
            intervals.push_back(double(u.at - *lastChange) / kNanosecondsPerMs);
        lastChange = u.at;
        if (const auto tick = ticks.Of(*frame); tick && firstTime)
            latencies.push_back(double(u.at - *tick) / kNanosecondsPerMs);
    }
    // Frames presented and not one repaint of the root over them: the window is not on the
    // root's framebuffer (xpra draws it off-screen, an unmapped window nowhere), so what
    // reaches the screen is out of the watch's sight.
    const bool presentedInCell = std::any_of(presents.begin(), presents.end(), [&](const auto& p) {
        return p.at >= from && p.at < to;
    });
    if (screenUpdates == 0 && presentedInCell)
        return std::nullopt;
    figures.updatesPerS = screenUpdates / seconds;
    figures.shownPerS = shown / seconds;
    figures.repeatedPerS = repeated / seconds;
    figures.unreadPerS = unread / seconds;

    std::sort(read.begin(), read.end());
    int decided = 0, dropped = 0;
    std::optional<uint64_t> counted; // presents repeat a frame; count each once
    for (const PresentRecord& p : presents) {
        if (p.at < from || p.at >= to || counted == p.frame || read.empty() ||
            p.frame > read.back())
            continue;
        counted = p.frame;
        ++decided;
        dropped += !Contains(read, p.frame);
    }
    if (decided > 0)
        figures.droppedPercent = 100.0 * dropped / decided;
    const Percentiles interval = Of(std::move(intervals));
    figures.intervalMedianMs = interval.median;
    figures.intervalP99Ms = interval.p99;
    const Percentiles latency = Of(std::move(latencies));
    figures.latencyMedianMs = latency.median;
    figures.latencyP99Ms = latency.p99;
    return figures;
}
