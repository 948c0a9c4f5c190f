#pragma once
// Every figure of a sweep's cell described once: its name (its path in the cell's JSON),
// the report's CSV column, its unit, what it means, how a cell's runs gather it, which
// way a change of it is worse, and how the JSON holds it. The JSON's writer and reader, the
// CSV, the help and the comparison walk this table, so that a figure added here reaches all
// of them. No display, no toolkit.
#include "figures/results.h"

#include <climits>
#include <cstdint>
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
// Which reports hold the figure's key (or a part's).
enum class TKey {
    Always,    // every report: a report without it is at fault
    Added,     // absent from the reports made before it was measured
    WhenKnown, // written only where the cell has it: a run's side in tamrix-sweep ab
};

// A part of the cell that its source measured as a whole, or not at all (the screen, the
// viewer, the frame pacing): its JSON object is null where it is absent. A part named ""
// has no object of its own: its keys lie in the object around it and are left out where
// it was not recorded (what ran on the display).
struct FigurePart {
    const char* name;       // the object's path in the cell's JSON: "screen.pacing"
    const char* recordedBy; // for a part named "": the key whose presence says it was recorded
    const FigurePart* outer; // the part it lies in; null for the cell itself
    TKey key;
    bool (*present)(const CellResult& cell);
    void (*make)(CellResult& cell);
};

// The largest count a report holds: one a double keeps exact; and the largest process id.
inline constexpr double kLargestCount = double(int64_t(1) << 53);
inline constexpr double kLargestPid = double(INT32_MAX);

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
    // How the JSON holds it: whether every report has it, the part it lies in (null for
    // the cell's own), whether it may be null where not measured, and for a count the
    // largest it can be.
    TKey key;
    const FigurePart* part;
    bool nullable;
    double most;
};

// In the CSV's order of columns.
const std::vector<FigureInfo>& CellFigureTable();
// Raises std::out_of_range for a name that is none of them.
const FigureInfo& FigureNamed(std::string_view name);
