/*
 * Renders a Comparison as Markdown by reusing the comparison's shared heading, rows and notes,
 * escaping each with MarkdownEscaped and joining cells with MarkdownRow. Heading renames the new
 * and ratio columns after the figure they follow, because a Markdown table has only one heading
 * row. Facts keeps only the facts the reports differ in and folds them into a details block.
 */
#include "reports/compare_markdown.h"

#include "reports/markdown_report.h"
#include "reports/report_columns.h"
#include "reports/text_table.h"

#include <algorithm>
#include <vector>

namespace {

// Columns before this index get a left-aligned rule, and every later column a right-aligned one.
constexpr size_t kLeftColumns = 3; // the verdict, the update mode, the figure

std::vector<std::string> EscapedAll(const std::vector<std::string>& cells) {
    std::vector<std::string> escaped;
    for (const std::string& cell : cells)
        escaped.push_back(MarkdownEscaped(cell));
    return escaped;
}

// The text table names a figure once, over its old value: here every column says whose.
std::vector<std::string> Heading() {
    std::vector<std::string> heading = ComparisonHeading();
    const std::string old = " old";
    std::string figure;
    // Trace: "drawn/s old", "new", "×" become "drawn/s old", "drawn/s new", "drawn/s ×". Columns
    // before the first "... old" stay unchanged because figure starts empty. The strict size test
    // keeps a column of exactly " old" from setting an empty figure.
    for (std::string& column : heading) {
        if (column.size() > old.size() && column.ends_with(old))
            figure = column.substr(0, column.size() - old.size());
        else if (!figure.empty() && (column == "new" || column == "×"))
            column = figure + " " + column;
    }
    return heading;
}

// Folded: only the facts the two reports differ in, which a reader may need to weigh.
std::string Facts(const SweepReport& older, const SweepReport& newer) {
    const std::vector<ReportFact> o = ReportFacts(older), n = ReportFacts(newer);
    std::string rows;
    size_t differing = 0;
    // A fact counts as differing when its name or its value differs at the same index. Facts
    // beyond the shorter list are never compared.
    for (size_t i = 0; i < std::min(o.size(), n.size()); ++i)
        if (o[i].name != n[i].name || o[i].value != n[i].value) {
            rows += MarkdownRow(EscapedAll({o[i].name, o[i].value, n[i].value}));
            ++differing;
        }
    // With no differences there is no table, only a sentence saying the facts match.
    if (differing == 0)
        return "The two reports' facts (the machine, the settings) are the same.\n";
    // The blank lines after the summary and before the closing tag let Markdown renderers parse
    // the table inside the HTML block.
    return "<details><summary>The " + std::to_string(differing) + " of " +
           std::to_string(std::min(o.size(), n.size())) +
           " facts the two reports differ in</summary>\n\n" + MarkdownRow({"", "old", "new"}) +
           MarkdownRow({":---", ":---", ":---"}) + rows + "\n</details>\n";
}

} // namespace

std::string ComparisonMarkdown(const Comparison& comparison, const SweepReport& older,
                               const SweepReport& newer) {
    std::string out = "# tamrix-sweep comparison\n\n**" + MarkdownEscaped(FlaggedCount(comparison)) +
                      "**\n\n" + Facts(older, newer) + "\n";
    out += "- **Threshold:** " + Figure(comparison.settings.thresholdPercent, 1) + " %\n";
    for (const std::string& warning : comparison.warnings)
        out += "- **Warning:** " + MarkdownEscaped(warning) + "\n";
    out += "\n";
    const std::vector<std::string> heading = Heading();
    std::vector<std::string> rule;
    // The rule row sets each column's alignment: ":---" is left, "---:" is right.
    for (size_t i = 0; i < heading.size(); ++i)
        rule.push_back(i < kLeftColumns ? ":---" : "---:");
    out += MarkdownRow(EscapedAll(heading)) + MarkdownRow(rule);
    for (const std::vector<std::string>& row : ComparisonRows(comparison))
        out += MarkdownRow(EscapedAll(row));
    out += "\n";
    for (const std::string& note : ComparisonNotes(comparison))
        out += MarkdownEscaped(note) + "\n\n";
    return out;
}
