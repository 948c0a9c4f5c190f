/*
 * Renders a Comparison for a terminal in one of two widths. ComparisonTable first gathers the
 * header lines (flagged count, the two reports, the warnings). It then renders either NarrowTable
 * with each cell's reasons listed below it, or a TextTable of the shared wide rows. Last come the
 * notes, with the glossary that matches the chosen width. In narrow mode every line is wrapped to
 * kTerminalColumns, and the lines below the table are put on one line before wrapping.
 */
#include "reports/compare_text.h"

#include "reports/printable_text.h"
#include "reports/text_table.h"

#include <vector>

namespace {

// The cell's verdict in one word, the weightiest; its reasons are listed under the table.
std::string Verdict(const ComparedCell& c) {
    // The order sets precedence. A cell with a worse gated figure reads "worse" even if it is also
    // unknown, obscured or resized; CellReasons still lists all of those.
    if (!c.worse.empty())
        return "worse";
    if (c.Unknown() > 0)
        return "unknown";
    if (c.obscured)
        return "obscured";
    return c.resized ? "resized" : "-";
}

// A ratio in five characters up to ×99999: "0.700", "12.34", "123.4".
std::string RatioFigure(double ratio) {
    // Decimals shrink as the integer part grows: 0.7 gets 3, 12.345 gets 2, 123.4 gets 1 and 1234
    // gets 0.
    return Figure(ratio, ratio >= 1000 ? 0 : ratio >= 100 ? 1 : ratio >= 10 ? 2 : 3);
}

std::string NarrowGlossary() {
    return "×: new / old of the medians of the cell's runs; drawn, shown: frames the X server "
           "drew and the screen showed per second; lat, lat99: the median and 99th percentile ms "
           "from a frame's tick to its drawn copy; scr, scr99: the same to the screen; cpu, X: "
           "the window's thread's and the X server's CPU time per frame; p99: 99th percentile of "
           "the intervals between ticks; -: not measured, or no ratio to a figure of 0; --wide "
           "gives the old and new values.";
}

TextTable NarrowTable(const Comparison& comparison) {
    // The "figure" column holds the cell's display mode.
    std::vector<std::string> heading = {"verdict", "update mode", "figure", "rate"};
    const std::vector<JudgedFigureKind>& kinds = JudgedFigureKinds();
    for (const JudgedFigureKind& kind : kinds)
        heading.push_back(std::string(kind.column) + " ×");
    TextTable table(heading);
    for (const ComparedCell& c : comparison.cells) {
        std::vector<std::string> row = {Verdict(c), c.updateMode, c.displayMode,
                                        std::to_string(c.rate)};
        for (const ComparedFigure& f : c.figures)
            row.push_back(f.ratio ? RatioFigure(*f.ratio) : "-");
        table.Add(std::move(row));
    }
    return table;
}

// Each cell with something to note, and what: the narrow table's verdicts in full.
std::vector<std::string> CellReasons(const Comparison& comparison) {
    std::vector<std::string> lines;
    for (const ComparedCell& c : comparison.cells)
        if (const std::string flags = Flags(c); flags != "-")
            lines.push_back(CellName(c) + ": " + flags);
    return lines;
}

} // namespace

std::string ComparisonTable(const Comparison& comparison, const SweepReport& older,
                            const SweepReport& newer, TCompareWidth width) {
    const bool narrow = width == TCompareWidth::Narrow;
    std::vector<std::string> lines = {FlaggedCount(comparison), ""};
    std::string out;
    for (const std::string& line : ComparedReports(older, newer))
        lines.push_back(line);
    lines.emplace_back();
    for (const std::string& warning : comparison.warnings)
        lines.push_back("warning: " + warning);
    if (!comparison.warnings.empty())
        lines.emplace_back();
    // Only narrow mode wraps. Wide lines are written unwrapped, as long as they are.
    for (const std::string& line : lines)
        out += (narrow ? Wrapped(line, kTerminalColumns) : line) + "\n";
    // The vector is reused for the lines that go below the table.
    lines.clear();
    if (narrow) {
        out += NarrowTable(comparison).Render();
        lines = CellReasons(comparison);
    } else {
        TextTable table(ComparisonHeading());
        for (std::vector<std::string>& row : ComparisonRows(comparison))
            table.Add(std::move(row));
        out += table.Render();
    }
    // The glossary passed in matches the chosen width, so the narrow headings (drawn, lat, scr...)
    // are explained in narrow mode.
    for (const std::string& note :
         ComparisonNotes(comparison, narrow ? NarrowGlossary() : WideGlossary()))
        lines.push_back(note);
    for (const std::string& line : lines)
        out += (narrow ? Wrapped(OneLine(line), kTerminalColumns) : line) + "\n";
    return out;
}
