/*
 * Applies Holm's step-down correction to a set of p values. Also gives the smallest p the rank
 * test can reach for given run counts, and the fewest runs per side that could still pass the
 * correction.
 */
#include "figures/holm.h"

#include <algorithm>
#include <numeric>

std::vector<double> HolmAdjusted(std::span<const double> p) {
    std::vector<size_t> order(p.size());
    std::iota(order.begin(), order.end(), 0);
    // A stable sort keeps equal p values in their given order.
    std::stable_sort(order.begin(), order.end(), [&](size_t i, size_t j) { return p[i] < p[j]; });
    std::vector<double> adjusted(p.size());
    double highest = 0;
    for (size_t rank = 0; rank < order.size(); ++rank) {
        const double scaled = double(p.size() - rank) * p[order[rank]];
        // Example: p = 0.01, 0.04, 0.03 give sorted 0.01, 0.03, 0.04, scaled 0.03, 0.06, 0.04, and
        // after the running maximum 0.03, 0.06, 0.06.
        highest = std::max(highest, std::min(1.0, scaled));
        adjusted[order[rank]] = highest;
    }
    return adjusted;
}

double SmallestRankTestP(size_t runsA, size_t runsB) {
    // 1 / C(a + b, a), built up as a product to stay within a double.
    double share = 1;
    // Three runs a side: 1/4 · 2/5 · 3/6 = 1/20, so the p is 0.1.
    for (size_t k = 1; k <= runsA; ++k)
        share *= double(k) / double(runsB + k);
    return std::min(1.0, 2 * share);
}

size_t FewestRunsThatCanDecide(size_t tests, double level) {
    // No tests counts as one. For one test at 0.05: 3 runs give 0.1 and 4 give 2/70 ≈ 0.029, so
    // the answer is 4.
    for (size_t runs = 1; runs <= kMostRunsToAsk; ++runs)
        if (double(std::max<size_t>(tests, 1)) * SmallestRankTestP(runs, runs) < level)
            return runs;
    return 0;
}
