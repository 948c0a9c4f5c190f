#include "figures/shift_interval.h"

#include "figures/mann_whitney.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

// The null distribution of U for a + b untied runs: ways[u] of C(a + b, a) splits.
std::vector<double> WaysOfU(size_t a, size_t b) {
    // ways[i][j][u] over i runs of one side and j of the other, kept one i at a time.
    std::vector<std::vector<double>> previous(b + 1, std::vector<double>(a * b + 1, 0));
    for (size_t j = 0; j <= b; ++j)
        previous[j][0] = 1; // no run on the first side: U is 0 one way
    for (size_t i = 1; i <= a; ++i) {
        std::vector<std::vector<double>> current(b + 1, std::vector<double>(a * b + 1, 0));
        current[0][0] = 1;
        for (size_t j = 1; j <= b; ++j)
            for (size_t u = 0; u <= i * j; ++u) {
                // The largest run is on the first side (it beats all j) or on the second.
                current[j][u] = (u >= j ? previous[j][u - j] : 0) + current[j - 1][u];
            }
        previous = std::move(current);
    }
    return previous[b];
}

// The rank (from 1) of the difference that bounds the interval from below (and, counted from
// the top, from above); 0 when no difference does.
size_t BoundingRank(size_t a, size_t b, double confidence) {
    const double tail = (1 - confidence) / 2;
    if (a <= kExactRankTestRuns && b <= kExactRankTestRuns) {
        const std::vector<double> ways = WaysOfU(a, b);
        double all = 0;
        for (double w : ways)
            all += w;
        double below = 0;
        size_t k = 0;
        while (k < ways.size() && (below + ways[k]) / all <= tail)
            below += ways[k++];
        return k;
    }
    // z of the tail, found by halving: erfc is all the library offers.
    double low = 0, high = 10;
    for (int step = 0; step < 60; ++step) {
        const double mid = (low + high) / 2;
        (0.5 * std::erfc(mid / std::sqrt(2.0)) > tail ? low : high) = mid;
    }
    const double n = double(a) * double(b);
    const double spread = std::sqrt(n * double(a + b + 1) / 12);
    const double k = std::floor(n / 2 - high * spread);
    return k > 0 ? size_t(k) : 0;
}

} // namespace

ShiftInterval ShiftBetween(std::span<const double> older, std::span<const double> newer,
                           double confidence) {
    if (older.empty() || newer.empty())
        throw std::invalid_argument("a shift needs at least one run on each side");
    std::vector<double> differences;
    differences.reserve(older.size() * newer.size());
    for (double o : older)
        for (double n : newer)
            differences.push_back(n - o);
    std::sort(differences.begin(), differences.end());
    ShiftInterval result;
    result.shift = Summarize(differences).median;
    const size_t k = BoundingRank(older.size(), newer.size(), confidence);
    if (k == 0 || 2 * k > differences.size() + 1)
        return result;
    result.lower = differences[k - 1];
    result.upper = differences[differences.size() - k];
    return result;
}
