#pragma once
// Two sweeps compared cell by cell (cells match by update mode, display mode and rate),
// reports of schema "/1" and "/2" alike. Each figure of a cell gets a verdict
// (figures/figure_verdict.h): worse, same or unknown, its rank test corrected by Holm's
// method over every gated figure of every cell compared. Only the gated figures (--gate:
// by default frames drawn and shown and the window's and the screen's latency) can fail
// the comparison; the others are given with their ratio and its confidence interval. A
// figure one side measured and the other did not, or the drawn and shown frames of a cell
// covered on either side (they measured the cover, not the path), and the frame-sized figures
// of a cell resized on either side, are unknown, never the same. An incomplete report on either side, or a cell of the old one missing from the new,
// fails the comparison too; reports made with other settings, or at other times, get a
// warning.
#include "figures/figure_verdict.h"
#include "figures/results.h"

#include <optional>
#include <string>
#include <vector>

// One figure of a cell on both sides (the medians of their runs); absent where a side did
// not measure it.
struct ComparedFigure {
    std::optional<double> older, newer;
    std::optional<double> ratio;                  // new / old
    std::optional<double> lowerRatio, upperRatio; // its interval, from the runs
    std::optional<double> p, adjustedP;           // when tested
    TOutcome outcome = TOutcome::Same;
    bool judged = false;        // measured on either side: it has a verdict
    bool gated = false;         // its verdict can fail the comparison
    std::string why;            // with unknown: "obscured", "measured by the old report only"
    size_t runsNeeded = 0;      // with unknown and no why: a side, to decide (0: over 100)
};

// The figures a cell is judged by, and how --gate names them.
struct JudgedFigureKind {
    const char* runFigure; // as cell_runs names it
    const char* label;     // "drawn/s"
    const char* column;    // its ratio's heading in the narrow table: "drawn"
    const char* gate;      // --gate's word for it; which way is worse, the figure table says
    bool spoiltByCover; // its runs measured the cover in an obscured cell
    bool frameSized;    // matched to a frame size that did not hold in a resized cell
};
const std::vector<JudgedFigureKind>& JudgedFigureKinds();
// What --gate chooses without being given.
std::vector<std::string> DefaultGate();
// --gate's words, each once, in order.
std::vector<std::string> GateWords();

struct ComparedCell {
    std::string updateMode, displayMode;
    int rate = 0;
    // In the order of JudgedFigureKinds().
    std::vector<ComparedFigure> figures;
    bool obscured = false;            // on either side
    bool resized = false;             // on either side: the frame-sized figures unknown
    std::vector<std::string> worse;   // gated figures judged worse: "drawn/s fell"
    std::vector<std::string> evidence; // beside each of worse: "p 0.008"
    const ComparedFigure& Figure(const char* runFigure) const;
    size_t Unknown() const; // gated figures not decided
};

struct CompareSettings {
    double thresholdPercent = 5;
    std::vector<std::string> gate = DefaultGate();
    bool strict = false; // an unknown gated figure fails too
};

struct Comparison {
    std::vector<ComparedCell> cells;
    std::vector<std::string> onlyInOld, onlyInNew; // cells without a partner, by name
    std::vector<std::string> incomplete;           // "old", "new": cut short
    std::vector<std::string> warnings;             // settings that differ, too few runs
    std::vector<std::string> timing;               // whether the runs were interleaved
    double level = 0.05;                           // of the corrected tests
    size_t tests = 0;                              // gated figures tested: Holm's family
    CompareSettings settings;
    int Flagged() const;                           // cells that got worse
    size_t Unknown() const;                        // gated figures not decided
    // Something got worse, was cut short, or is gone from the new report; with strict,
    // something gated was not decided.
    bool Failed() const;
};

Comparison CompareReports(const SweepReport& older, const SweepReport& newer,
                          const CompareSettings& settings = {});

// The warning for runs a side too few for any change ever to be significant after the
// correction over so many tests; nothing when enough.
std::optional<std::string> TooFewRunsWarning(size_t runs, size_t tests, double level);
// The tests a sweep of so many cells makes when compared: its gated figures in each.
size_t TestsOfCells(size_t cells, const std::vector<std::string>& gate);

// The wide table's heading and rows (each figure's old and new value and their ratio), for
// the page, the Markdown and a terminal that asks for them.
std::vector<std::string> ComparisonHeading();
std::vector<std::vector<std::string>> ComparisonRows(const Comparison& comparison);
// What the wide table's columns say, and what flagged and unknown mean.
std::string WideGlossary();
std::string VerdictGlossary(const Comparison& comparison);
// The lines under the table: the glossary given, then the unknown and not gated figures,
// the timing, what is missing or cut short, and the count of gated figures by verdict.
std::vector<std::string> ComparisonNotes(const Comparison& comparison,
                                         const std::string& glossary = WideGlossary());
// The cell's gated figures judged worse, then those unknown, and the cell's marks: "drawn/s
// fell (p 0.008); unknown: shown/s; obscured"; "-" for nothing to say.
std::string Flags(const ComparedCell& cell);
// "Client Forced, Unity, 1000/s"
std::string CellName(const ComparedCell& cell);
// "2 of 4 cells flagged", with why the comparison fails besides when it does; the first
// line of each of the comparison's forms.
std::string FlaggedCount(const Comparison& comparison);
// "old: X server, processor, started, N runs per cell", and new's.
std::vector<std::string> ComparedReports(const SweepReport& older, const SweepReport& newer);
