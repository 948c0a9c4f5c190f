/*
 * Turns sorted samples and tick time stamps into figures: Percentile picks a value by nearest
 * rank, IntervalSpread sorts the gaps between ticks in ms and reads them through it, and LateTicks
 * counts the long gaps.
 */
#include "figures/tick_statistics.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kNanosecondsPerMs = 1e6;
}

double Percentile(std::span<const double> sorted, double p) {
    if (sorted.empty())
        return 0;
    const auto rank = size_t(std::ceil(p / 100.0 * double(sorted.size())));
    // With 10 values, p 90 gives ceil(9), rank 9, the ninth value; the rank 0 that p 0 gives is
    // clamped to the first.
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

std::optional<Spread> IntervalSpread(std::span<const int64_t> ticks) {
    if (ticks.size() < 2)
        return std::nullopt;
    std::vector<double> intervals;
    intervals.reserve(ticks.size() - 1);
    for (size_t i = 1; i < ticks.size(); ++i)
        intervals.push_back(double(ticks[i] - ticks[i - 1]) / kNanosecondsPerMs);
    std::sort(intervals.begin(), intervals.end());
    return Spread{Percentile(intervals, 50), Percentile(intervals, 90), Percentile(intervals, 99),
                  intervals.back()};
}

int LateTicks(std::span<const int64_t> ticks, int64_t nominalNs) {
    int late = 0;
    for (size_t i = 1; i < ticks.size(); ++i)
        late += 2 * (ticks[i] - ticks[i - 1]) > 3 * nominalNs;
    return late;
}
