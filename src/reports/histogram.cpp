/*
 * Sorts tick intervals into equal bins plus an overflow bin, and picks a count axis with rounded
 * steps for the bars.
 */
#include "reports/histogram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr int kCountTicks = 4;    // about this many steps up the count axis
constexpr double kHeadroom = 1.1; // the axis reaches at least this far above the peak
} // namespace

std::vector<int> BinIntervals(std::span<const double> intervalsMs, double topMs, int regularBins) {
    std::vector<int> counts(size_t(regularBins) + 1, 0);
    for (const double interval : intervalsMs) {
        // Example: topMs 30 and 10 bins. An interval of 7.5 gives int(2.5) = 2, so bin 2. 30 or
        // more goes to overflow bin 10. A negative interval clamps into bin 0.
        const int bin = interval >= topMs
                            ? regularBins
                            : std::clamp(int(interval / topMs * regularBins), 0, regularBins - 1);
        ++counts[size_t(bin)];
    }
    return counts;
}

CountAxis CountAxisFor(int highest) {
    // Example highest 37: rough is 9.25, decade 1, step 10 (the first factor with factor × decade
    // ≥ 9.25). top = 10 × ceil(40.7 / 10) = 50.
    const double rough = std::max(1.0, double(highest) / kCountTicks);
    const double decade = std::pow(10, std::floor(std::log10(rough)));
    int step = int(decade);
    for (const int factor : {1, 2, 5, 10})
        if (factor * decade >= rough) {
            step = int(factor * decade);
            break;
        }
    int top = step * int(std::ceil(std::max(highest, 0) * kHeadroom / step));
    // When highest is 0 the formula gives top 0, and one step is added: top becomes 1 with step 1.
    if (top <= highest)
        top += step;
    return {top, step};
}

std::string OverflowLabel(double topMs) {
    char text[48];
    // %g drops trailing zeros, so 30.0 reads "≥ 30 ms".
    std::snprintf(text, sizeof text, "\u2265 %g ms", topMs);
    return text;
}
