#pragma once
// Two sweeps compared cell by cell (cells match by update mode, display mode and rate),
// as between two machines or two X servers. A cell is flagged when its drawn frames per
// second fell, or its program CPU per frame or its p99 tick interval rose, by more than
// the threshold. An incomplete report on either side, or a cell of the old one missing from
// the new, fails the comparison too; reports made with other settings get a warning.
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
    std::vector<std::string> incomplete;           // "old", "new": cut short
    std::vector<std::string> warnings;             // settings that differ
    int Flagged() const;                           // cells that got worse
    // Something got worse, was cut short, or is gone from the new report.
    bool Failed() const;
};

Comparison CompareReports(const SweepReport& older, const SweepReport& newer,
                          double thresholdPercent);
std::string ComparisonTable(const Comparison& comparison, const SweepReport& older,
                            const SweepReport& newer);
