#pragma once
// What the pages for people (Markdown, HTML) show of a sweep: the facts above the table
// (when, what ran on what, with which settings) and the table's columns, each with what
// it means, so that a glossary can be made from the same list the table is.
#include "figures/figure_table.h"
#include "figures/results.h"
#include "reports/terminal_style.h"
#include "reports/text_table.h"

#include <stdexcept>
#include <string>
#include <vector>

struct ReportFact {
    std::string name, value;
};
std::vector<ReportFact> ReportFacts(const SweepReport& report);
// The compositor as the facts name it: "picom (pid 812)", "no compositor", or "not
// recorded" for a report from before it was.
std::string CompositorText(const MachineInfo& machine);
// The line above the terminal's table: "compositor: picom (pid 812)" or "no compositor".
std::string CompositorLine(const SweepReport& report);

enum class TAlign { Left, Right };

struct ReportColumn {
    const char* name; // as --columns names it: the figure's name, or the CSV's for the cell's own
    const char* heading;
    const char* meaning;
    TAlign align;
    // Its own reading of the cell; nullptr for a column of one figure, the figure named.
    std::string (*value)(const CellResult& cell);
    TStyle (*mark)(const CellResult& cell) = nullptr; // on a terminal; nullptr: plain
    // Left out of a table where every row reads as this column (by name) does.
    const char* sameAs = nullptr;
    // A column of one figure: the figure and the decimals shown.
    const FigureInfo* figure = nullptr;
    int decimals = 0;

    // "-" where nothing was measured or the figure lies below its source's step; a true
    // zero (a count of none) stays 0. A figure's is the median of the cell's runs, with
    // "±" half their interquartile range over two runs or more.
    std::string Value(const CellResult& cell) const;
};
const std::vector<ReportColumn>& ReportColumns();

// What a terminal shows unless asked for others: the figures read first, the most read
// first, within kTerminalColumns characters.
const std::vector<std::string>& DefaultColumnNames();
inline constexpr const char* kEveryColumn = "all";

class ColumnError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};
// The columns named, after the cell's own (mode, figure, rate), which always lead; empty
// names give the default, kEveryColumn every column. Raises ColumnError, one line naming
// the known names, for a name that is none of them.
std::vector<const ReportColumn*> ColumnsNamed(const std::vector<std::string>& names);
// Of those, the columns a table of these cells shows: a column whose every row reads as
// its sameAs column's is left out while that column is shown.
std::vector<const ReportColumn*> ColumnsShown(const std::vector<const ReportColumn*>& chosen,
                                              const std::vector<CellResult>& cells);

// The columns and their meanings as text for --help: a heading, then a column a line,
// its meaning wrapped to fit width characters.
std::string ColumnGlossary(size_t width);

// Every figure of the cells for --help: its JSON path and unit, then its CSV column and
// meaning, wrapped to fit width characters.
std::string FigureGlossary(size_t width);
// "screen.shown_per_s (1/s)", as the glossaries name a figure.
std::string FigureEntry(const FigureInfo& figure);
