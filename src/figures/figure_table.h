#pragma once
// Every figure of a sweep's cell described once: its name (its path in the cell's JSON),
// the report's CSV column, its unit, what it means, how a cell's runs gather it and which
// way a change of it is worse. The writers, the help and the comparison walk this table,
// so that a figure added here reaches all of them. No display, no toolkit.
#include "figures/results.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TFigureKind {
    Number, // a rate, a time or a size, with decimals
    Count,  // a whole number
    Flag,   // true or false
    Text,   // words, as written (tamrix-sweep ab's side, the window manager's name)
};
// How a cell measured several times holds a figure.
enum class TGather {
    Median,   // the median of the runs that measured it
    AnyRun,   // true when it was true in any run
    EveryRun, // true only when it was true in every run
    RunOwn,   // a run's own: the cell gathered holds none of it
    FirstRun, // what the display ran as the cell was set up: the first run's, not gathered
};
// Which way a change of the figure is a change for the worse.
enum class TWorse { Lower, Higher, Neither };

struct FigureInfo {
    const char* name;   // as the JSON nests it: "screen.shown_per_s"
    const char* column; // the CSV's: "shown_per_s"
    const char* unit;   // "1/s", "ms", "µs", "KiB", "%", "Hz", "bytes"; "" for counts, flags
    TFigureKind kind;
    int decimals; // in the CSV, for a Number
    TGather gather;
    TWorse worse;
    const char* meaning;
    // A flag reads 1 or 0; nothing where the cell did not measure it, nor ever for Text.
    std::optional<double> (*get)(const CellResult& cell);
    void (*set)(CellResult& cell, std::optional<double> value);
    // A Text figure's words, absent where not known; both null for any other figure.
    std::optional<std::string> (*words)(const CellResult& cell);
    void (*setWords)(CellResult& cell, std::optional<std::string> words);
};

// In the CSV's order of columns.
const std::vector<FigureInfo>& CellFigureTable();
// Raises std::out_of_range for a name that is none of them.
const FigureInfo& FigureNamed(std::string_view name);
