#pragma once
// The arithmetic of the plot's histogram of tick intervals: equal bins from 0 up to a top,
// one more bin for everything at or above the top, and a count axis with room above its
// highest bar. No drawing.
#include <span>
#include <string>
#include <vector>

// counts holds regularBins bins of top / regularBins ms each, then the overflow bin.
std::vector<int> BinIntervals(std::span<const double> intervalsMs, double topMs, int regularBins);

// Ticks 0, step, 2 step ... top, where top lies a tenth or more above highest; step is
// 1, 2 or 5 × 10^k.
struct CountAxis {
    int top, step;
};
CountAxis CountAxisFor(int highest);

// The overflow bin's label: "≥ 30 ms".
std::string OverflowLabel(double topMs);
