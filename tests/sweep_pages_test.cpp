// The sweep's pages for people (Markdown, HTML) and the arithmetic of the plot's
// histogram: no display.
#include "reports/histogram.h"
#include "reports/html_report.h"
#include "reports/markdown_report.h"
#include "reports/report_columns.h"
#include "support/sample_report.h"
#include "sweep/options.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Cell b is the table's second row (lines[3]). Its latencies are unset, while its drawn/s is a
// measured 0.
SweepReport TwoCells() {
    SweepReport r = ReportOfSomeMachine();
    CellResult a;
    a.updateMode = "Client Forced";
    a.displayMode = "Unity";
    a.rate = 100;
    a.seconds = 1;
    a.drawnPerS = 99.5;
    a.intervalMs = Spread{10, 10.2, 11.5, 12};
    a.latencyMedianMs = 0.4;
    a.latencyP99Ms = 1.5;
    a.cpuProgramUs = 80;
    a.peakRssKib = 20000;
    CellResult b = a;
    b.updateMode = "No Refresh";
    b.drawnPerS = 0;
    b.latencyMedianMs.reset();
    b.latencyP99Ms.reset();
    r.cells = {a, b};
    return r;
}

// What a report may hold that means something to Markdown or HTML.
SweepReport Hostile() {
    // The CPU name carries HTML tags, an ampersand, quotes, a bar and asterisks. The update mode
    // carries a bar and bold tags.
    SweepReport r = TwoCells();
    r.machine.cpu = "<script>alert('x')</script> & \"quoted\" | piped *starred*";
    r.cells[0].updateMode = "Mode|with <b>bars</b>";
    return r;
}

// A Markdown table's cells, split at the bars that are not escaped.
std::vector<std::string> MarkdownCells(const std::string& line) {
    // Parsing starts past the leading bar. A backslash makes the next character literal, so an
    // escaped bar stays inside its cell. Each unescaped bar closes a cell, and text after the last
    // bar is dropped. For example, "| a | b |" gives "a" and "b".
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            cell += line[++i];
        } else if (line[i] == '|') {
            cells.push_back(cell.substr(1, cell.size() - 2)); // the blanks either side
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    return cells;
}

std::vector<std::string> TableLines(const std::string& markdown) {
    std::vector<std::string> lines;
    std::istringstream in(markdown);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("|", 0) == 0)
            lines.push_back(line);
    return lines;
}

TEST(MarkdownReport, IsATableWithAHeadingARuleAndARowPerCell) {
    for (const SweepReport& report : {TwoCells(), Hostile()}) {
        const std::string markdown = ReportMarkdown(report);
        const std::vector<std::string> lines = TableLines(markdown);
        const size_t columns = ReportColumns().size();
        // Two extra lines are expected: the heading and the rule.
        ASSERT_EQ(lines.size(), 2 + report.cells.size()) << markdown;
        EXPECT_EQ(MarkdownCells(lines[0])[0], "update mode");
        for (const std::string& rule : MarkdownCells(lines[1]))
            EXPECT_TRUE(std::regex_match(rule, std::regex(":?-{3,}:?"))) << rule;
        for (const std::string& line : lines)
            EXPECT_EQ(MarkdownCells(line).size(), columns) << line;
        for (size_t i = 0; i < report.cells.size(); ++i) {
            const std::vector<std::string> row = MarkdownCells(lines[2 + i]);
            // MarkdownCells undoes the escapes, so the hostile mode's bar must come back
            // unchanged.
            EXPECT_EQ(row[0], report.cells[i].updateMode);
            EXPECT_EQ(row[2], "100");
        }
        // Nothing measured reads "-", never a measured 0.
        EXPECT_EQ(MarkdownCells(lines[3])[10], "-");
        // The facts above the table: when, on what, with which settings.
        for (const char* fact :
             {"2026-12-16T10:00:00Z", "The X.Org Foundation 12101007", "1280x1024x24",
              "**Compositor:**", "**Display policy:** Slow", "**Rates (per second):** 100",
              "**X server's program:** Xvfb", "**Warm-up, seconds:** 1.00",
              "**Frame, pixels:** 469 × 292"})
            EXPECT_NE(markdown.find(fact), std::string::npos) << fact;
        // The facts come before the table's heading line.
        EXPECT_LT(markdown.find("**Started:**"), markdown.find(lines[0]));
    }
    // Text from the report cannot start markup of its own.
    const std::string hostile = ReportMarkdown(Hostile());
    EXPECT_EQ(hostile.find("<script>"), std::string::npos);
    // Asterisks are escaped with backslashes rather than left to make emphasis.
    EXPECT_NE(hostile.find("\\*starred\\*"), std::string::npos);
}

TEST(HtmlReport, EscapesTheReportAndHoldsThePlotTheCellsAndAGlossary) {
    const std::string svg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                            "width=\"10\" height=\"10\"><rect width=\"5\" height=\"5\"/></svg>\n";
    const std::string page = ReportHtml(Hostile(), svg);
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    // The XML declaration is dropped when the SVG goes inline, and the rest of the SVG is kept as
    // it is.
    EXPECT_EQ(page.find("<?xml"), std::string::npos);
    EXPECT_NE(page.find("<rect width=\"5\" height=\"5\"/></svg>"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    // Each character is replaced by its entity: < by &lt;, > by &gt;, ' by &#39;, & by &amp; and "
    // by &quot;.
    EXPECT_NE(page.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;quoted&quot;"),
              std::string::npos);
    // HTML gives the bar no meaning, so it stays literal.
    EXPECT_NE(page.find("Mode|with &lt;b&gt;bars&lt;/b&gt;"), std::string::npos);
    // Nothing to fetch: every src and href stays inside the page.
    const std::regex link("(src|href)\\s*=\\s*\"([^\"]*)\"");
    for (auto m = std::sregex_iterator(page.begin(), page.end(), link); m != std::sregex_iterator();
         ++m)
        EXPECT_TRUE((*m)[2].str().rfind("data:", 0) == 0 || (*m)[2].str().rfind("#", 0) == 0)
            << (*m)[0];
    EXPECT_NE(page.find("Content-Security-Policy\" content=\"default-src 'none'"),
              std::string::npos);
    // A row per cell, a heading and a glossary entry per column.
    const size_t body = page.find("<tbody>"), end = page.find("</tbody>");
    ASSERT_NE(body, std::string::npos);
    size_t rows = 0;
    // Each search starts one past the last <tr>, and rows are counted only before </tbody>, so
    // header rows outside the body are left out.
    for (size_t at = page.find("<tr>", body); at < end; at = page.find("<tr>", at + 1))
        ++rows;
    EXPECT_EQ(rows, 2u);
    for (const ReportColumn& column : ReportColumns()) {
        // Each column needs both a table heading and a glossary term.
        EXPECT_NE(page.find(std::string(">") + column.heading + "</th>"), std::string::npos)
            << column.heading;
        EXPECT_NE(page.find(std::string("<dt>") + column.heading + "</dt>"), std::string::npos)
            << column.heading;
    }
}

SweepOptions Parse(std::vector<std::string> args) {
    static const WindowLists lists{{"Client Forced", "No Refresh"}, {"Unity"}, {"Slow"}};
    // The program name is prepended as argv[0]. The args are taken by value, so data() gives the
    // writable char pointers argv expects, and argv ends with a null pointer.
    args.insert(args.begin(), "tamrix-sweep");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return ParseSweepOptions(int(args.size()), argv.data(), lists);
}

TEST(PageOptions, MarkdownAndHtmlEachTakeAFileName) {
    const SweepOptions none = Parse({});
    EXPECT_EQ(none.markdown, "");
    EXPECT_EQ(none.html, "");
    // Both "--name=value" and "--name value" are accepted.
    const SweepOptions both = Parse({"--markdown=out.md", "--html", "out.html"});
    EXPECT_EQ(both.markdown, "out.md");
    EXPECT_EQ(both.html, "out.html");
    for (const char* empty : {"--markdown=", "--html="}) {
        try {
            Parse({empty});
            ADD_FAILURE() << empty;
        } catch (const UsageError& e) {
            // The first six characters, "--mark" or "--html", check that the message names the
            // option.
            EXPECT_NE(std::string(e.what()).find(std::string(empty).substr(0, 6)),
                      std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find("needs a file name"), std::string::npos);
        }
    }
}

TEST(PlotHistogram, LongIntervalsFallInTheLastBinAndTheAxisClearsThePeak) {
    const std::vector<double> intervals = {0, 0.9, 1.0, 2.99, 3.0, 45.0};
    // A limit of 3 ms over 3 bins gives 1 ms bins plus an overflow bin: 0 and 0.9 fall in the
    // first, 1.0 in the second and 2.99 in the third, while 3.0 and 45 reach the limit and
    // overflow.
    EXPECT_EQ(BinIntervals(intervals, 3.0, 3), (std::vector<int>{2, 1, 1, 2}));
    struct Case {
        int highest, top, step;
    } cases[] = {{0, 1, 1},    {1, 2, 1},    {4, 5, 1},        {11, 15, 5},
                 {57, 80, 20}, {60, 80, 20}, {1000, 1500, 500}};
    for (const Case& c : cases) {
        const CountAxis axis = CountAxisFor(c.highest);
        EXPECT_EQ(axis.top, c.top) << c.highest;
        EXPECT_EQ(axis.step, c.step) << c.highest;
        EXPECT_GE(axis.top, c.highest * 1.1);
        EXPECT_GT(axis.top, c.highest);
        EXPECT_EQ(axis.top % axis.step, 0);
    }
    // The overflow bin's label is U+2265 (≥), the limit and "ms".
    EXPECT_EQ(OverflowLabel(30), "\u2265 30 ms");
    EXPECT_EQ(OverflowLabel(3), "\u2265 3 ms");
}

} // namespace
