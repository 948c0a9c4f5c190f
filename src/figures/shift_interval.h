#pragma once
// How far the runs of one side lie from the other's: the Hodges–Lehmann shift (the median
// of every difference new − old) and its distribution-free confidence interval, the
// differences at the ranks the rank test's own distribution sets (Bauer 1972). Needs no
// assumption about the runs' spread; exact to kExactRankTestRuns a side, by the normal
// approximation above. Pure arithmetic.
#include <optional>
#include <span>

struct ShiftInterval {
    double shift = 0;            // median of the differences new − old
    std::optional<double> lower; // absent: too few runs for an interval at that confidence
    std::optional<double> upper;
};

// confidence: 0.95 for a 95 % interval. Raises std::invalid_argument for no runs on a side.
ShiftInterval ShiftBetween(std::span<const double> older, std::span<const double> newer,
                           double confidence);
