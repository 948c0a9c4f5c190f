/*
 * Builds the comparison's HTML page from helpers that each return a finished fragment as a string.
 * Verdict gives the flagged count and the warnings, ComparisonPlotSvg the two overlaid plots,
 * Table the shared comparison rows, and Facts the two reports side by side. ComparisonHtml joins
 * them in page order after HtmlPageStart and closes the body and html elements itself. Every piece
 * of report text goes through HtmlEscaped; only the SVG goes in as it is, once InlineSvg has
 * trimmed it.
 */
#include "reports/compare_html.h"

#include "reports/html_report.h"
#include "reports/plot.h"
#include "reports/report_columns.h"
#include "reports/vector_picture.h"

#include <algorithm>

namespace {

// The picture's size in its own units. kRight leaves a margin on the right for the legend, which
// is placed at x = kWidth - kRight + 24.
constexpr double kWidth = 860, kHeight = 480;
constexpr double kLeft = 80, kRight = 200;
// The dash pattern for the new report's lines. The old report's empty pattern draws solid lines,
// as the caption at the top says.
const std::vector<double> kNewDashes = {7, 4};

// Every cell is escaped, so only the tag comes from the caller: "th" or "td".
std::string Row(const std::vector<std::string>& cells, const char* tag) {
    std::string out = "<tr>";
    for (const std::string& cell : cells)
        out += std::string("<") + tag + ">" + HtmlEscaped(cell) + "</" + tag + ">";
    return out + "</tr>\n";
}

std::string Table(const Comparison& comparison) {
    std::string out = "<table id=\"cells\">\n<thead>" + Row(ComparisonHeading(), "th") +
                      "</thead>\n<tbody>\n";
    for (const std::vector<std::string>& row : ComparisonRows(comparison))
        out += Row(row, "td");
    return out + "</tbody>\n</table>\n";
}

// Facts are paired by index, so this relies on ReportFacts listing the same names in the same
// order for both reports. The old side's name labels the row, and facts beyond the shorter list
// are dropped.
std::string Facts(const SweepReport& older, const SweepReport& newer) {
    const std::vector<ReportFact> o = ReportFacts(older), n = ReportFacts(newer);
    std::string out = "<table id=\"facts\">\n" + Row({"", "old", "new"}, "th");
    for (size_t i = 0; i < std::min(o.size(), n.size()); ++i)
        out += Row({o[i].name, o[i].value, n[i].value}, "td");
    return out + "</table>\n";
}

std::string Verdict(const Comparison& comparison) {
    std::string out =
        "<p id=\"verdict\"><strong>" + HtmlEscaped(FlaggedCount(comparison)) + "</strong></p>\n";
    if (!comparison.warnings.empty()) {
        out += "<ul id=\"warnings\">\n";
        for (const std::string& warning : comparison.warnings)
            out += "<li>warning: " + HtmlEscaped(warning) + "</li>\n";
        out += "</ul>\n";
    }
    return out;
}

} // namespace

std::string ComparisonPlotSvg(const SweepReport& older, const SweepReport& newer,
                              TComparePlot plot) {
    VectorPicture picture(kWidth, kHeight);
    picture.Text({kLeft, 26}, "old (solid) and new (dashed)", 15);
    const std::vector<ShareSeries> series = {{&older, "old", {}}, {&newer, "new", kNewDashes}};
    // With these constants the box is 860 - 80 - 200 = 580 wide and the legend sits at x 860 - 200
    // + 24 = 684. The conditional picks DrawShares or DrawLatencies, so both must share one
    // signature.
    const PlotBox box{kLeft, 60, kWidth - kLeft - kRight, 360};
    (plot == TComparePlot::Shares ? DrawShares : DrawLatencies)(picture, series, box,
                                                                kWidth - kRight + 24, 80);
    return picture.Svg();
}

std::string ComparisonHtml(const Comparison& comparison, const SweepReport& older,
                           const SweepReport& newer) {
    // Each report's started text goes into the title. HtmlPageStart escapes it for the title
    // element, and the h1 escapes it again separately.
    const std::string title = "tamrix-sweep comparison, " + older.started + " against " +
                              newer.started;
    std::string page = HtmlPageStart(title) + "<h1>" + HtmlEscaped(title) + "</h1>\n";
    page += Verdict(comparison);
    // Each plot is drawn as a standalone SVG document, then cut down to its svg element so it can
    // sit inside the figure.
    page += "<h2>Plot</h2>\n<figure id=\"plot\">\n" +
            InlineSvg(ComparisonPlotSvg(older, newer, TComparePlot::Shares)) + "\n</figure>\n";
    page += "<h2>Latency</h2>\n<figure id=\"latency\">\n" +
            InlineSvg(ComparisonPlotSvg(older, newer, TComparePlot::Latencies)) + "\n</figure>\n";
    page += "<h2>Cells</h2>\n" + Table(comparison);
    page += "<h2>Notes</h2>\n<ul id=\"notes\">\n";
    for (const std::string& note : ComparisonNotes(comparison))
        page += "<li>" + HtmlEscaped(note) + "</li>\n";
    page += "</ul>\n<h2>Machines and settings</h2>\n" + Facts(older, newer);
    return page + "</body>\n</html>\n";
}
