/*
 * Builds the single-sweep HTML page, plus helpers the comparison page shares. HtmlPageStart writes
 * the head with an inline style and a content security policy. HtmlEscaped prepares any report
 * text, and InlineSvg trims an SVG document down to its svg element. ReportHtml then appends the
 * facts, the plot, the cells table and two definition lists. All of these are built from
 * report_columns' column and figure tables, so the page follows them.
 */
#include "reports/html_report.h"

#include "reports/printable_text.h"
#include "reports/vector_picture.h"
#include "reports/report_columns.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// The page's only styling, placed inline in the head; the policy allows inline styles and nothing
// loaded from elsewhere.
constexpr const char* kStyle = R"(body{font-family:sans-serif;margin:2em;color:#111}
table{border-collapse:collapse}
th,td{padding:0.2em 0.6em;border-bottom:1px solid #ddd;white-space:nowrap}
th{text-align:left;background:#f3f3f3}
td.right{text-align:right;font-variant-numeric:tabular-nums}
figure{margin:1em 0}
figure svg{max-width:100%;height:auto}
dt{font-weight:bold;margin-top:0.4em})";

std::string Facts(const SweepReport& report) {
    std::string out = "<table id=\"facts\">\n";
    for (const ReportFact& fact : ReportFacts(report))
        out += "<tr><th scope=\"row\">" + HtmlEscaped(fact.name) + "</th><td>" + HtmlEscaped(fact.value) +
               "</td></tr>\n";
    return out + "</table>\n";
}

std::string Cells(const SweepReport& report) {
    std::string out = "<table id=\"cells\">\n<thead><tr>";
    // Each column's meaning goes into the header's title attribute, which browsers show on hover.
    for (const ReportColumn& column : ReportColumns())
        out += "<th scope=\"col\" title=\"" + HtmlEscaped(column.meaning) + "\">" +
               HtmlEscaped(column.heading) + "</th>";
    out += "</tr></thead>\n<tbody>\n";
    for (const CellResult& cell : report.cells) {
        out += "<tr>";
        // Right-aligned columns get class "right"; the style gives them tabular digits so numbers
        // line up.
        for (const ReportColumn& column : ReportColumns())
            out += std::string(column.align == TAlign::Right ? "<td class=\"right\">" : "<td>") +
                   HtmlEscaped(column.Value(cell)) + "</td>";
        out += "</tr>\n";
    }
    return out + "</tbody>\n</table>\n";
}

std::string Glossary() {
    std::string out = "<dl id=\"glossary\">\n";
    for (const ReportColumn& column : ReportColumns())
        out += "<dt>" + HtmlEscaped(column.heading) + "</dt><dd>" + HtmlEscaped(column.meaning) + "</dd>\n";
    return out + "</dl>\n";
}

// Every figure the JSON and the CSV hold, beyond the table's.
std::string FigureList() {
    std::string out = "<dl id=\"figures\">\n";
    for (const FigureInfo& figure : CellFigureTable())
        out += "<dt>" + HtmlEscaped(FigureEntry(figure)) + "</dt><dd>CSV " +
               HtmlEscaped(figure.column) + ". " + HtmlEscaped(figure.meaning) + "</dd>\n";
    return out + "</dl>\n";
}

} // namespace

// Text is put on one line and made printable before the markup characters become entities.
std::string HtmlEscaped(const std::string& text) { return XmlEscaped(Printable(OneLine(text))); }

std::string InlineSvg(const std::string& svg) {
    // Everything before the first "<svg", such as an XML declaration, is dropped. A string with no
    // "<svg" yields an empty string.
    const size_t start = svg.find("<svg");
    return start == std::string::npos ? "" : svg.substr(start);
}

std::string HtmlPageStart(const std::string& title) {
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    // No request leaves the page, not even for its icon.
    page += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
            "style-src 'unsafe-inline'; img-src data:\">\n";
    page += "<link rel=\"icon\" href=\"data:,\">\n";
    return page + "<title>" + HtmlEscaped(title) + "</title>\n<style>" + std::string(kStyle) +
           "</style>\n</head>\n<body>\n";
}

// The sections follow in a fixed order. The page ends by closing the body and html elements that
// HtmlPageStart opened.
std::string ReportHtml(const SweepReport& report, const std::string& plotSvg) {
    const std::string title = "tamrix-sweep report, " + report.started;
    std::string page = HtmlPageStart(title);
    page += "<h1>" + HtmlEscaped(title) + "</h1>\n<h2>Machine and settings</h2>\n" + Facts(report);
    page += "<h2>Plot</h2>\n<figure id=\"plot\">\n" + InlineSvg(plotSvg) + "\n</figure>\n";
    page += "<h2>Cells</h2>\n" + Cells(report) + "<h2>Columns</h2>\n" + Glossary();
    page += "<h2>Figures of each cell in the JSON and the CSV</h2>\n" + FigureList();
    return page + "</body>\n</html>\n";
}
