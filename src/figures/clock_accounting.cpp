/*
 * Arithmetic of the frame clock over one measured stretch: the rate its whole-millisecond interval
 * gives, the ticks missed against whole intervals, and the tick intervals closed at the stretch's
 * ends, summarised as percentiles.
 */
#include "figures/clock_accounting.h"

#include "figures/tick_statistics.h"
#include "measure/frame_statistics.h"

#include <algorithm>
#include <vector>

namespace {
constexpr double kNanosecondsPerMs = 1e6;
constexpr double kMsPerSecond = 1000;
} // namespace

double RateRun(int rate) {
    // For 300 the interval is 3 ms, so 1000 / 3 = 333.3.
    return kMsPerSecond / FrameInterval(rate);
}

int64_t MissedTicks(int64_t stretchNs, int64_t intervalNs, int64_t delivered) {
    if (stretchNs <= 0 || intervalNs <= 0)
        return 0;
    // Integer division keeps whole intervals: a 100 ms stretch at 16 ms holds 6; 5 delivered gives
    // 1 missed, 7 delivered gives 0, not -1.
    return std::max<int64_t>(0, stretchNs / intervalNs - delivered);
}

std::optional<Spread> ClosedIntervalSpread(std::span<const int64_t> ticks, int64_t start,
                                           int64_t end, int64_t nominalNs) {
    std::vector<double> intervals;
    // Ticks less one inner interval plus the two end gaps give at most ticks.size() + 1 values.
    intervals.reserve(ticks.size() + 1);
    const auto gap = [&](int64_t from, int64_t to) {
        // An end gap no longer than nominalNs is dropped, since it may be just the phase of the
        // ticks; the intervals between ticks are all kept.
        if (to - from > nominalNs)
            intervals.push_back(double(to - from) / kNanosecondsPerMs);
    };
    if (ticks.empty()) {
        // With no ticks, the whole stretch is the one gap, kept only when longer than nominalNs.
        gap(start, end);
    } else {
        gap(start, ticks.front());
        for (size_t i = 1; i < ticks.size(); ++i)
            intervals.push_back(double(ticks[i] - ticks[i - 1]) / kNanosecondsPerMs);
        gap(ticks.back(), end);
    }
    if (intervals.empty())
        return std::nullopt;
    // Sorted once so that Percentile reads ranks and back() is the longest interval.
    std::sort(intervals.begin(), intervals.end());
    return Spread{Percentile(intervals, 50), Percentile(intervals, 90), Percentile(intervals, 99),
                  intervals.back()};
}
