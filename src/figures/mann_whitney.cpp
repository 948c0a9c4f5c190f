#include "figures/mann_whitney.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

// Twice the midranks (1-based) of the pooled values, so that they are whole numbers, and
// the sizes of the groups of ties.
struct PooledRanks {
    std::vector<long> doubled; // first the a side's, then the b side's
    std::vector<size_t> ties;
};

PooledRanks Rank(std::span<const double> a, std::span<const double> b) {
    std::vector<double> values(a.begin(), a.end());
    values.insert(values.end(), b.begin(), b.end());
    std::vector<size_t> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](size_t i, size_t j) { return values[i] < values[j]; });
    PooledRanks ranks{std::vector<long>(values.size()), {}};
    for (size_t first = 0; first < order.size();) {
        size_t last = first;
        while (last + 1 < order.size() && values[order[last + 1]] == values[order[first]])
            ++last;
        for (size_t k = first; k <= last; ++k)
            ranks.doubled[order[k]] =
                long(first + last + 2); // twice the mean of ranks first+1 .. last+1
        ranks.ties.push_back(last - first + 1);
        first = last + 1;
    }
    return ranks;
}

// Exact: ways[k][s] counts the subsets of k ranks whose doubled sum is s. The two-sided p
// is the share of splits whose sum lies at least as far from its mean as the one seen.
void Exact(const PooledRanks& ranks, size_t na, long observed, RankTestResult& result) {
    const long total = std::accumulate(ranks.doubled.begin(), ranks.doubled.end(), 0L);
    std::vector<std::vector<double>> ways(na + 1, std::vector<double>(size_t(total) + 1, 0));
    ways[0][0] = 1;
    for (const long r : ranks.doubled)
        for (size_t k = na; k >= 1; --k)
            for (long s = total; s >= r; --s)
                ways[k][size_t(s)] += ways[k - 1][size_t(s - r)];
    const size_t n = ranks.doubled.size();
    // Twice the mean of the doubled sum (whose mean is na (n + 1)), to stay in whole numbers.
    const long mean2 = long(na * (n + 1)) * 2;
    const auto distance = [&](long s) { return std::labs(2 * s - mean2); };
    double all = 0, asFar = 0, farthest = 0;
    long maxDistance = 0;
    for (long s = 0; s <= total; ++s)
        if (const double w = ways[na][size_t(s)]; w > 0) {
            all += w;
            if (distance(s) >= distance(observed))
                asFar += w;
            maxDistance = std::max(maxDistance, distance(s));
        }
    for (long s = 0; s <= total; ++s)
        if (distance(s) == maxDistance)
            farthest += ways[na][size_t(s)];
    result.p = asFar / all;
    result.minimumP = farthest / all;
}

void Normal(const PooledRanks& ranks, size_t na, size_t nb, RankTestResult& result) {
    const double n = double(na + nb);
    double tieTerm = 0;
    for (size_t t : ranks.ties)
        tieTerm += double(t) * double(t) * double(t) - double(t);
    const double variance = double(na) * double(nb) / 12.0 * ((n + 1) - tieTerm / (n * (n - 1)));
    const double mean = double(na) * double(nb) / 2.0;
    const auto pOf = [&](double u) {
        if (variance <= 0)
            return 1.0;
        const double z = std::max(0.0, std::fabs(u - mean) - 0.5) / std::sqrt(variance);
        return std::min(1.0, std::erfc(z / std::sqrt(2.0)));
    };
    result.p = pOf(result.u);
    result.minimumP = pOf(0);
}

double Quantile(const std::vector<double>& sorted, double q) {
    const double at = q * double(sorted.size() - 1);
    const size_t below = size_t(std::floor(at));
    const size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (at - double(below)) * (sorted[above] - sorted[below]);
}

} // namespace

RankTestResult MannWhitney(std::span<const double> a, std::span<const double> b,
                           TRankMethod method) {
    if (a.empty() || b.empty())
        throw std::invalid_argument("a rank test needs at least one run on each side");
    const PooledRanks ranks = Rank(a, b);
    long doubledSum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        doubledSum += ranks.doubled[i];
    RankTestResult result;
    const double na = double(a.size());
    result.u = double(doubledSum) / 2 - na * (na + 1) / 2;
    if (method == TRankMethod::Automatic)
        method = a.size() <= kExactRankTestRuns && b.size() <= kExactRankTestRuns
                     ? TRankMethod::Exact
                     : TRankMethod::Normal;
    result.method = method;
    if (method == TRankMethod::Exact)
        Exact(ranks, a.size(), doubledSum, result);
    else
        Normal(ranks, a.size(), b.size(), result);
    return result;
}

RunSummary Summarize(std::span<const double> runs) {
    if (runs.empty())
        throw std::invalid_argument("a summary needs at least one run");
    std::vector<double> sorted(runs.begin(), runs.end());
    std::sort(sorted.begin(), sorted.end());
    return {Quantile(sorted, 0.5), sorted.front(), sorted.back(), Quantile(sorted, 0.25),
            Quantile(sorted, 0.75)};
}
