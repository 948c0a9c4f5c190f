#pragma once
// Two sweeps compared cell by cell (cells match by update mode, display mode and rate),
// as between two machines or two X servers; reports of schema "/1" and "/2" alike. A cell
// is flagged when its drawn frames per second or the frames it showed on the screen per
// second fell, or its program's CPU per frame, the X server's CPU per frame or its p99
// tick interval rose, by more than the threshold, and (with runs enough on both sides) the
// rank test of the runs finds the change significant. The screen figures are compared where
// both reports have them; a cell obscured on either side has its drawn and shown frames left
// uncompared (they measured the cover, not the path). The table shows each figure's old and
// new value beside their ratio. An incomplete report on either side, or a cell of the old one
// missing from the new, fails the comparison too; reports made with other settings get a warning.
#include "figures/results.h"

#include <optional>
#include <string>
#include <vector>

// How a figure's change was weighed against the noise of the runs: by the two-sided
// Mann–Whitney U test of the runs on both sides, or, without spread, by the threshold
// alone: one run on a side, or too few for the test ever to reach its level (3 a side
// give at best p = 0.1; 4 a side, 0.029).
enum class TNoise { Tested, OneRun, TooFewRuns };

// One figure of a cell on both sides (the medians of their runs); absent where a side did
// not measure it.
struct ComparedFigure {
    std::optional<double> older, newer;
    std::optional<double> ratio; // new / old
    TNoise noise = TNoise::OneRun;
    std::optional<double> p; // when tested
};

struct ComparedCell {
    std::string updateMode, displayMode;
    int rate = 0;
    ComparedFigure drawn;      // frames drawn per second
    ComparedFigure cpu;        // the window's thread, µs per frame
    ComparedFigure xServerCpu; // the X server, µs per frame
    ComparedFigure p99;        // 99th percentile of the tick intervals, ms
    ComparedFigure shown;         // distinct frames shown on the screen per second
    ComparedFigure screenLatency; // median ms, tick to the screen
    bool obscured = false;        // on either side: drawn and shown have no ratio
    std::vector<std::string> worse;       // what moved past the threshold beyond the noise
    std::vector<std::string> evidence;    // beside each of worse: "p 0.008", or "no spread"
    std::vector<std::string> withinNoise; // past the threshold, but the test finds no change
    std::vector<const ComparedFigure*> Figures() const { return {&drawn, &cpu, &xServerCpu, &p99, &shown}; }
};

struct Comparison {
    std::vector<ComparedCell> cells;
    std::vector<std::string> onlyInOld, onlyInNew; // cells without a partner, by name
    std::vector<std::string> incomplete;           // "old", "new": cut short
    std::vector<std::string> warnings;             // settings that differ
    double level = 0.05;                           // of the rank test
    double thresholdPercent = 5;
    int Flagged() const;                           // cells that got worse
    // Something got worse, was cut short, or is gone from the new report.
    bool Failed() const;
};

Comparison CompareReports(const SweepReport& older, const SweepReport& newer,
                          double thresholdPercent);
std::string ComparisonTable(const Comparison& comparison, const SweepReport& older,
                            const SweepReport& newer);

// The table's heading and rows, and the lines under it, for the other forms (Markdown).
std::vector<std::string> ComparisonHeading();
std::vector<std::vector<std::string>> ComparisonRows(const Comparison& comparison);
std::vector<std::string> ComparisonNotes(const Comparison& comparison);
// "old: X server, processor, started, N runs per cell", and new's.
std::vector<std::string> ComparedReports(const SweepReport& older, const SweepReport& newer);
