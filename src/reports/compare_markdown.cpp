#include "reports/compare_markdown.h"

#include "reports/markdown_report.h"
#include "reports/report_columns.h"
#include "reports/text_table.h"

#include <algorithm>
#include <vector>

namespace {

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
    for (std::string& column : heading) {
        if (column.size() > old.size() && column.ends_with(old))
            figure = column.substr(0, column.size() - old.size());
        else if (!figure.empty() && (column == "new" || column == "×"))
            column = figure + " " + column;
    }
    return heading;
}

std::string Facts(const SweepReport& older, const SweepReport& newer) {
    const std::vector<ReportFact> o = ReportFacts(older), n = ReportFacts(newer);
    std::string out = MarkdownRow({"", "old", "new"}) + MarkdownRow({":---", ":---", ":---"});
    for (size_t i = 0; i < std::min(o.size(), n.size()); ++i)
        out += MarkdownRow(EscapedAll({o[i].name, o[i].value, n[i].value}));
    return out;
}

} // namespace

std::string ComparisonMarkdown(const Comparison& comparison, const SweepReport& older,
                               const SweepReport& newer) {
    std::string out = "# tamrix-sweep comparison\n\n" + Facts(older, newer) + "\n";
    out += "- **Threshold:** " + Figure(comparison.settings.thresholdPercent, 1) + " %\n";
    for (const std::string& warning : comparison.warnings)
        out += "- **Warning:** " + MarkdownEscaped(warning) + "\n";
    out += "\n";
    const std::vector<std::string> heading = Heading();
    std::vector<std::string> rule;
    for (size_t i = 0; i < heading.size(); ++i)
        rule.push_back(i < 2 || i + 1 == heading.size() ? ":---" : "---:");
    out += MarkdownRow(EscapedAll(heading)) + MarkdownRow(rule);
    for (const std::vector<std::string>& row : ComparisonRows(comparison))
        out += MarkdownRow(EscapedAll(row));
    out += "\n";
    for (const std::string& note : ComparisonNotes(comparison))
        out += MarkdownEscaped(note) + "\n\n";
    return out;
}
