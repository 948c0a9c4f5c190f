#pragma once
// Two sweeps compared cell by cell (cells match by update mode, display mode and rate),
// as between two machines or two X servers. A cell is flagged when its drawn frames per
// second fell, or its program CPU per frame or its p99 tick interval rose, by more than
// the threshold.
#include "sweep/results.h"

#include <optional>
#include <string>
#include <vector>

struct ComparedCell {
    std::string updateMode, displayMode;
    int rate = 0;
    std::optional<double> drawnRatio, cpuRatio, p99Ratio; // new / old
    std::vector<std::string> worse;                      // what moved past the threshold
};

struct Comparison {
    std::vector<ComparedCell> cells;
    std::vector<std::string> onlyInOld, onlyInNew; // cells without a partner, by name
    int Flagged() const;
};

Comparison CompareReports(const SweepReport& older, const SweepReport& newer,
                          double thresholdPercent);
std::string ComparisonTable(const Comparison& comparison, const SweepReport& older,
                            const SweepReport& newer);
