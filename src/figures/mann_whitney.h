#pragma once
// Whether two sets of runs of one figure differ more than their noise explains, by the
// Mann–Whitney U test (two-sided), and the summary of a set of runs. Pure arithmetic.
//
// The p value is exact for small samples: the rank sum's distribution over every way of
// splitting the pooled (mid)ranks between the two sides, so ties are handled exactly.
// Larger samples use the normal approximation with tie and continuity correction. With
// so few runs the smallest p reachable can lie above the level (three runs a side: 0.1),
// and then no difference is significant at that level; minimumP says so.
#include <span>
#include <stdexcept>

inline constexpr double kDefaultSignificanceLevel = 0.05;
// Up to this many runs on each side the distribution is counted exactly.
inline constexpr size_t kExactRankTestRuns = 25;

enum class TRankMethod { Automatic, Exact, Normal };

struct RankTestResult {
    double u = 0;        // U of the first sample: pairs (a, b) with a > b, ties counting half
    double p = 1;        // two-sided
    double minimumP = 1; // the smallest p these sample sizes (and ties) can give
    TRankMethod method = TRankMethod::Exact; // which one was used
    bool Significant(double level) const { return p < level; }
};

// Raises std::invalid_argument when either side is empty.
RankTestResult MannWhitney(std::span<const double> a, std::span<const double> b,
                           TRankMethod method = TRankMethod::Automatic);

// A set of runs of one figure: its median, extremes and quartiles (linear interpolation
// between order statistics).
struct RunSummary {
    double median = 0, min = 0, max = 0, lowerQuartile = 0, upperQuartile = 0;
    double Iqr() const { return upperQuartile - lowerQuartile; }
};
// Raises std::invalid_argument for no runs.
RunSummary Summarize(std::span<const double> runs);
