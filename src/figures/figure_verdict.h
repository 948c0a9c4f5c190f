#pragma once
// What one figure's runs on two sides say of its change, given the threshold and the p of
// its rank test corrected for all the tests made with it (figures/holm.h):
//   worse:   moved past the threshold the way that is worse, significant after correction;
//   same:    every run on both sides alike, or the change's confidence interval lies inside the
//   threshold on the worse side,
//            or it is significant but not worse, or the runs could decide and the test is
//            far from significance (p at least kFarFromSignificance);
//   unknown: none of these; more runs are needed, about runsNeeded a side (0: more than
//            kMostRunsToAsk).
// Pure arithmetic.
#include "figures/figure_table.h"

#include <cstddef>
#include <optional>
#include <span>

enum class TOutcome { Same, Unknown, Worse };

inline constexpr double kFarFromSignificance = 0.5;
inline constexpr double kIntervalConfidence = 0.95;
// The fewest runs a side whose extremes bound a 95 % interval of the shift.
inline constexpr size_t kFewestRunsForAnInterval = 4;

struct FigureTest {
    double p = 1;         // the rank test's, two-sided
    double adjustedP = 1; // the same, corrected for the number of tests
    size_t tests = 1;     // made with it, itself among them
    double level = 0.05;
};

struct FigureVerdict {
    TOutcome outcome = TOutcome::Unknown;
    std::optional<double> ratio;                  // new median / old median
    std::optional<double> lowerRatio, upperRatio; // the shift's interval over the old median
    size_t runsNeeded = 0;                        // with unknown
};

// The medians' ratio and the shift's interval as a share of the old median; no ratio to an
// old median of 0.
FigureVerdict Ratios(std::span<const double> older, std::span<const double> newer);
// thresholdShare: 0.05 for 5 %.
FigureVerdict JudgeFigure(std::span<const double> older, std::span<const double> newer,
                          TWorse worse, double thresholdShare, const FigureTest& test);
