/*
 * Writes a sweep as Markdown and exposes its escaping and row helpers to the comparison's
 * Markdown. Escaped makes text printable and single-line, then puts a backslash before each
 * character in kSpecial. So "a|b" becomes "a\|b" and stays inside its table cell.
 */
#include "reports/markdown_report.h"

#include "reports/printable_text.h"
#include "reports/report_columns.h"

#include <string_view>

namespace {

std::string Escaped(const std::string& text) {
    constexpr std::string_view kSpecial = "\\`*_[]<>|";
    std::string out;
    for (const char c : Printable(OneLine(text))) {
        if (kSpecial.find(c) != std::string_view::npos)
            out += '\\';
        out += c;
    }
    return out;
}

// Cells are joined exactly as given, so callers must escape them first.
std::string Row(const std::vector<std::string>& cells) {
    std::string line = "|";
    for (const std::string& cell : cells)
        line += " " + cell + " |";
    return line + "\n";
}

} // namespace

std::string MarkdownEscaped(const std::string& text) {
    return Escaped(text);
}
std::string MarkdownRow(const std::vector<std::string>& cells) {
    return Row(cells);
}

std::string ReportMarkdown(const SweepReport& report) {
    std::string out = "# tamrix-sweep report\n\n";
    for (const ReportFact& fact : ReportFacts(report))
        out += "- **" + fact.name + ":** " + Escaped(fact.value) + "\n";
    out += "\n";
    std::vector<std::string> heading, rule;
    for (const ReportColumn& column : ReportColumns()) {
        heading.push_back(Escaped(column.heading));
        // Left-aligned columns get ":---" and every other column gets "---:".
        rule.push_back(column.align == TAlign::Left ? ":---" : "---:");
    }
    out += Row(heading) + Row(rule);
    for (const CellResult& cell : report.cells) {
        std::vector<std::string> row;
        for (const ReportColumn& column : ReportColumns())
            row.push_back(Escaped(column.Value(cell)));
        out += Row(row);
    }
    return out;
}
