#include "figures/figure_verdict.h"

#include "figures/holm.h"
#include "figures/mann_whitney.h"
#include "figures/shift_interval.h"

#include <algorithm>
#include <cmath>

namespace {

// z for a two-sided p under the normal curve, found by halving.
double ZOf(double p) {
    double low = 0, high = 40;
    for (int step = 0; step < 100; ++step) {
        const double mid = (low + high) / 2;
        (std::erfc(mid / std::sqrt(2.0)) > p ? low : high) = mid;
    }
    return low;
}

// The runs' standard deviation, pooled over both sides.
double PooledDeviation(std::span<const double> older, std::span<const double> newer) {
    double squares = 0;
    size_t freedom = 0;
    for (const std::span<const double> side : {older, newer}) {
        if (side.size() < 2)
            continue;
        double mean = 0;
        for (double v : side)
            mean += v / double(side.size());
        for (double v : side)
            squares += (v - mean) * (v - mean);
        freedom += side.size() - 1;
    }
    return freedom > 0 ? std::sqrt(squares / double(freedom)) : 0;
}

// Runs a side grow the test's z, and narrow the shift's interval, as their square root: the
// runs at which the change seen would be significant, or the interval of a change inside
// the threshold would fit it (from the runs' spread: z × σ × √(2 / runs) ≤ the room left).
size_t RunsToDecide(std::span<const double> older, std::span<const double> newer,
                    const FigureVerdict& v, TWorse worse, double threshold,
                    const FigureTest& test) {
    const size_t runs = std::min(older.size(), newer.size());
    double needed = double(kMostRunsToAsk) + 1;
    const size_t fewest = FewestRunsThatCanDecide(test.tests, test.level);
    const double z = ZOf(test.p),
                 wanted = ZOf(test.level / double(std::max<size_t>(test.tests, 1)));
    if (fewest > 0 && z > 0)
        needed = std::max(double(fewest), double(runs) * (wanted / z) * (wanted / z));
    const double spread = PooledDeviation(older, newer);
    if (v.ratio && spread > 0) {
        const double limit = worse == TWorse::Lower ? 1 - threshold : 1 + threshold;
        const bool inside = worse == TWorse::Lower ? *v.ratio > limit : *v.ratio < limit;
        const double room = std::fabs(limit - *v.ratio) * Summarize(older).median;
        const double half = ZOf(1 - kIntervalConfidence) * spread;
        if (inside && room > 0)
            needed = std::min(needed, std::max(double(kFewestRunsForAnInterval),
                                               2 * (half / room) * (half / room)));
    }
    const size_t whole = size_t(std::ceil(needed));
    return whole > kMostRunsToAsk ? 0 : std::max(whole, runs + 1);
}

// Every run on both sides gave the one value (none drawn, a refresh rate's cap): nothing
// moved, however few the runs.
bool AllAlike(std::span<const double> older, std::span<const double> newer) {
    const auto alike = [&](double v) { return v == older.front(); };
    return !older.empty() && !newer.empty() && std::all_of(older.begin(), older.end(), alike) &&
           std::all_of(newer.begin(), newer.end(), alike);
}

} // namespace

FigureVerdict Ratios(std::span<const double> older, std::span<const double> newer) {
    FigureVerdict v;
    if (older.empty() || newer.empty())
        return v;
    const double base = Summarize(older).median;
    if (base == 0)
        return v;
    v.ratio = Summarize(newer).median / base;
    const ShiftInterval shift = ShiftBetween(older, newer, kIntervalConfidence);
    if (shift.lower && shift.upper) {
        v.lowerRatio = 1 + *shift.lower / base;
        v.upperRatio = 1 + *shift.upper / base;
    }
    return v;
}

FigureVerdict JudgeFigure(std::span<const double> older, std::span<const double> newer,
                          TWorse worse, double threshold, const FigureTest& test) {
    FigureVerdict v = Ratios(older, newer);
    const bool significant = test.adjustedP < test.level;
    const bool pastThreshold =
        v.ratio && (worse == TWorse::Lower ? *v.ratio < 1 - threshold : *v.ratio > 1 + threshold);
    const std::optional<double>& worseBound = worse == TWorse::Lower ? v.lowerRatio : v.upperRatio;
    const bool intervalInside =
        worseBound &&
        (worse == TWorse::Lower ? *worseBound >= 1 - threshold : *worseBound <= 1 + threshold);
    const size_t runs = std::min(older.size(), newer.size());
    const bool canDecide = FewestRunsThatCanDecide(test.tests, test.level) <= runs &&
                           FewestRunsThatCanDecide(test.tests, test.level) > 0;
    if (pastThreshold && significant)
        v.outcome = TOutcome::Worse;
    else if (AllAlike(older, newer) || intervalInside || significant ||
             (canDecide && test.p >= kFarFromSignificance))
        v.outcome = TOutcome::Same;
    else {
        v.outcome = TOutcome::Unknown;
        v.runsNeeded = RunsToDecide(older, newer, v, worse, threshold, test);
    }
    return v;
}
