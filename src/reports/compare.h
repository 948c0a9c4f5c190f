#pragma once
// Two sweeps compared cell by cell (cells match by update mode, display mode and rate),
// as between two machines or two X servers; reports of schema "/1" and "/2" alike. A cell
// is flagged when its drawn frames per second or the frames it showed on the screen per
// second fell, or its program's CPU per frame, the X server's CPU per frame or its p99
// tick interval rose, by more than the threshold. The screen figures are compared where
// both reports have them; a cell obscured on either side has its drawn and shown frames
// left uncompared (they measured the cover, not the path). The table shows each figure's old and
// new value beside their ratio. An incomplete report on either side, or a cell of the old one missing from
// the new, fails the comparison too; reports made with other settings get a warning.
#include "sweep/results.h"

#include <optional>
#include <string>
#include <vector>

// One figure of a cell on both sides; absent where a side did not measure it.
struct ComparedFigure {
    std::optional<double> older, newer;
    std::optional<double> ratio; // new / old
};

struct ComparedCell {
    std::string updateMode, displayMode;
    int rate = 0;
    ComparedFigure drawn;      // frames drawn per second
    ComparedFigure cpu;        // the window's thread, µs per frame
    ComparedFigure xServerCpu; // the X server, µs per frame
    ComparedFigure p99;        // 99th percentile of the tick intervals, ms
    ComparedFigure shown;      // distinct frames shown on the screen per second
    ComparedFigure screenLatency; // median ms, tick to the screen
    bool obscured = false;        // on either side: drawn and shown have no ratio
    std::vector<std::string> worse; // what moved past the threshold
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
