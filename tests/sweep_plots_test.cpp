// The sweep's pictures read back as SVG: their words are <text> nodes, their axes fit the
// data (round ticks, the share of the frames asked for, only the rates measured), and the
// frames of a cell become a frame-time panel and two histograms. No display.
#include "reports/axis_ticks.h"
#include "reports/compare_html.h"
#include "reports/plot.h"
#include "reports/plot_frames.h"
#include "reports/servers.h"
#include "support/sample_report.h"
#include "support/temp_folder.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

// The contents of every <text> node, in the document's order.
std::vector<std::string> Texts(const std::string& svg) {
    static const std::regex text("<text[^>]*>([^<]*)</text>");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator();
         ++it)
        found.push_back((*it)[1]);
    return found;
}

// The texts whose baseline lies at y.
std::vector<std::string> TextsAt(const std::string& svg, double y) {
    static const std::regex text("<text x=\"[^\"]*\" y=\"([^\"]*)\"[^>]*>([^<]*)</text>");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator();
         ++it)
        if (std::stod((*it)[1]) == y)
            found.push_back((*it)[2]);
    return found;
}

size_t Count(const std::string& svg, const std::string& element) {
    const std::regex pattern("<" + element + "[ />]");
    return size_t(std::distance(std::sregex_iterator(svg.begin(), svg.end(), pattern),
                                std::sregex_iterator()));
}

bool Has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

bool AnyContains(const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

CellResult Cell(const std::string& mode, int rate, double drawn, std::optional<double> shown) {
    CellResult c;
    c.updateMode = mode;
    c.displayMode = "Unity";
    c.rate = rate;
    c.seconds = 1;
    c.drawnPerS = drawn;
    if (shown) {
        c.screen.emplace();
        c.screen->shownPerS = *shown;
    }
    return c;
}

// Two modes at 10, 100 and 1000 per second; at 1000, 79 % drawn (the shortfall a log-log
// picture hid) and 60 % shown.
SweepReport Shortfall() {
    SweepReport r = ReportOfSomeMachine();
    for (const char* mode : {"Client Forced", "No Refresh"})
        for (const auto& [rate, drawn, shown] :
             {std::tuple{10, 10.0, 10.0}, {100, 99.0, 95.0}, {1000, 790.0, 600.0}})
            r.cells.push_back(Cell(mode, rate, drawn, shown));
    return r;
}

struct TicksCase {
    double low, high;
    int about;
    std::vector<double> ticks;
};

TEST(AxisTicks, RoundValuesSpanTheData) {
    const TicksCase cases[] = {
        {0, 7.3, 4, {0, 2, 4, 6, 8}},
        {0, 100, 5, {0, 20, 40, 60, 80, 100}},
        {0, 0.37, 4, {0, 0.1, 0.2, 0.3, 0.4}},
        {0, 121, 5, {0, 50, 100, 150}},
        {3, 3, 5, {3, 4, 5, 6}}, // one value gets room above
    };
    for (const TicksCase& c : cases) {
        const std::vector<double> ticks = RoundTicks(c.low, c.high, c.about);
        ASSERT_EQ(ticks.size(), c.ticks.size()) << c.low << ".." << c.high;
        for (size_t i = 0; i < ticks.size(); ++i)
            EXPECT_NEAR(ticks[i], c.ticks[i], 1e-9) << c.low << ".." << c.high << " #" << i;
    }
    EXPECT_EQ(DecadeTicks(3, 980), (std::vector<double>{1, 10, 100, 1000}));
    EXPECT_EQ(DecadeTicks(10, 1000), (std::vector<double>{10, 100, 1000}));
    EXPECT_EQ(DecadeTicks(1, 1), (std::vector<double>{1, 10}));
}

TEST(SweepPlot, TheWordsAreTextAndTheShareAxisRunsInPercentOverTheRatesMeasured) {
    const std::string svg = PlotSvg(Shortfall(), {});
    const std::vector<std::string> texts = Texts(svg);
    EXPECT_EQ(Count(svg, "path"), 0u) << "words drawn as glyph outlines";
    EXPECT_TRUE(Has(texts, "frame rate asked for (per second)"));
    EXPECT_TRUE(AnyContains(texts, "share of the frames asked for that the X server drew (Unity)"));
    EXPECT_TRUE(Has(texts, "Client Forced"));
    EXPECT_TRUE(Has(texts, "No Refresh"));
    // Up the side, the share from 0 to 100 % in round steps.
    std::vector<std::string> shares;
    std::copy_if(texts.begin(), texts.end(), std::back_inserter(shares),
                 [](const std::string& t) { return t.ends_with(" %"); });
    EXPECT_EQ(shares, (std::vector<std::string>{"0 %", "20 %", "40 %", "60 %", "80 %", "100 %"}));
    // Along the bottom of the share box (its bottom at 420), the rates measured and no
    // other decade.
    EXPECT_EQ(TextsAt(svg, 435), (std::vector<std::string>{"10", "100", "1000"}));
}

// Where the 79 % drawn at 1000/s lies: 79 % of the way up the share box, not a sliver.
TEST(SweepPlot, AShortfallLiesWhereItsShareSays) {
    const std::string svg = PlotSvg(Shortfall(), {});
    // The box of the share plot is the first outlined rectangle: 80, 60, 580 × 360.
    const double bottom = 60 + 360, height = 360;
    const std::regex line("<polyline points=\"([^\"]*)\" fill=\"none\" stroke=\"#1f78b5\" "
                          "stroke-width=\"2\"");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(svg, match, line)) << svg.substr(0, 3000);
    const std::string points = match[1];
    const size_t last = points.rfind(',');
    const double y = std::stod(points.substr(last + 1));
    EXPECT_NEAR((bottom - y) / height, 0.79, 0.005);
}

TEST(SweepPlot, ANameWithMarkupStaysText) {
    SweepReport r = Shortfall();
    r.cells.front().updateMode = "<b>&\"x\"";
    const std::string svg = PlotSvg(r, {});
    EXPECT_TRUE(Has(Texts(svg), "&lt;b&gt;&amp;&quot;x&quot;"));
    EXPECT_EQ(svg.find("<b>"), std::string::npos);
}

// A cell of 10 ms ticks, each frame drawn 1 ms after its tick, every second one shown
// 5 ms after it (so each shown frame stayed 20 ms), one tick late by 30 ms.
std::vector<FrameRow> EvenFrames(int frames) {
    std::vector<FrameRow> rows;
    int64_t tick = 1'000'000'000;
    std::optional<int64_t> lastShown;
    for (int f = 0; f < frames; ++f) {
        tick += f == frames / 2 ? 40'000'000 : 10'000'000;
        FrameRow row;
        row.frame = uint64_t(f);
        row.tick = tick;
        row.drawn = tick + 1'000'000;
        if (f % 2 == 0) {
            row.shown = tick + 5'000'000;
            if (lastShown)
                row.sinceShownNs = *row.shown - *lastShown;
            lastShown = row.shown;
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(FramePlots, TheSeriesAreTheIntervalsAgainstTheCellsTime) {
    const FrameTimes times = FrameTimesOf(EvenFrames(10));
    ASSERT_EQ(times.ticks.size(), 9u);
    ASSERT_EQ(times.drawn.size(), 9u);
    ASSERT_EQ(times.shown.size(), 4u);
    EXPECT_NEAR(times.ticks[0].x, 0.010, 1e-9);
    EXPECT_NEAR(times.ticks[0].y, 10, 1e-9);
    EXPECT_NEAR(times.ticks[4].y, 40, 1e-9); // the late one
    EXPECT_NEAR(times.drawn[4].y, 40, 1e-9);
    EXPECT_NEAR(times.shown[0].x, 0.025, 1e-9);
    EXPECT_NEAR(times.shown[0].y, 20, 1e-9);
    EXPECT_NEAR(times.shown[2].y, 50, 1e-9); // across the late tick
    const std::vector<double> latencies = ScreenLatenciesMs(EvenFrames(10));
    ASSERT_EQ(latencies.size(), 5u);
    for (const double l : latencies)
        EXPECT_NEAR(l, 5, 1e-9);
}

TEST(FramePlots, EachCellGetsAPanelAndBothHistogramsCountLogarithmically) {
    const std::vector<CellFrames> frames = {{"Client Forced, Unity, 100/s", EvenFrames(400)},
                                            {"No Refresh, Unity, 100/s", EvenFrames(40)}};
    const std::string without = PlotSvg(Shortfall(), {}), svg = PlotSvg(Shortfall(), {}, frames);
    const std::vector<std::string> texts = Texts(svg);
    for (const CellFrames& cell : frames) {
        EXPECT_TRUE(Has(texts, "frame time, ms: " + cell.label)) << cell.label;
        EXPECT_TRUE(Has(texts, cell.label)) << "its entry under the histograms";
    }
    EXPECT_TRUE(Has(texts, "how long each shown frame stayed on the screen, ms (count, logarithmic)"));
    EXPECT_TRUE(Has(texts, "tick to screen, ms (count, logarithmic)"));
    // 200 frames shown at 20 ms in the first cell: the count axis reaches 1000 in decades.
    for (const char* decade : {"1", "10", "100", "1000"})
        EXPECT_TRUE(Has(texts, decade)) << decade;
    EXPECT_FALSE(Has(texts, "10000"));
    // Each panel's ticks in grey and its shown frames, and a line per cell in each histogram.
    const auto lines = [](const std::string& doc, const std::string& stroke) {
        return Count(doc, "polyline[^>]*" + stroke);
    };
    EXPECT_EQ(lines(svg, "stroke=\"#8c8c8c\"") - lines(without, "stroke=\"#8c8c8c\""), 2u);
    EXPECT_EQ(lines(svg, "stroke-width=\"1.2\""), 2u);
    EXPECT_EQ(lines(svg, "stroke-width=\"1.3\""), 4u);
    // A cell of which the screen showed nothing gets no line in either histogram.
    std::vector<CellFrames> unseen = frames;
    for (FrameRow& row : unseen[1].rows)
        row.shown.reset();
    EXPECT_EQ(lines(PlotSvg(Shortfall(), {}, unseen), "stroke-width=\"1.3\""), 2u);
    const std::regex height("<svg[^>]* height=\"([0-9.]+)\"");
    std::smatch a, b;
    ASSERT_TRUE(std::regex_search(without, a, height));
    ASSERT_TRUE(std::regex_search(svg, b, height));
    EXPECT_EQ(std::stod(a[1]), 720);
    EXPECT_NEAR(std::stod(b[1]), 720 + FramePlotsHeight(2), 1e-9);
}

TEST(FramePlots, AScreenNotWatchedSaysSoInsteadOfAnEmptyHistogram) {
    std::vector<FrameRow> rows = EvenFrames(20);
    for (FrameRow& row : rows) {
        row.shown.reset();
        row.sinceShownNs.reset();
    }
    const std::vector<std::string> texts = Texts(PlotSvg(Shortfall(), {}, {{"cell", rows}}));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "not measured: no frame seen on the screen"),
              2);
}

// The servers' plot: words as text, the rate axis over the decades of the rates measured,
// the latency axis in round steps up to the highest p99.
TEST(ServersPlot, ItsAxesFitTheDataAndItsWordsAreText) {
    SweepReport r = Shortfall();
    for (CellResult& c : r.cells) {
        c.updateMode = "Client Forced";
        c.latencyMedianMs = 0.4;
        c.latencyP99Ms = 2.7;
    }
    const TempFolder folder;
    const std::string path = folder / "servers.svg";
    DrawServersPlot({{"Xvfb", r}, {"Xorg", r}}, path);
    std::ifstream file(path);
    std::stringstream svg;
    svg << file.rdbuf();
    const std::vector<std::string> texts = Texts(svg.str());
    EXPECT_EQ(Count(svg.str(), "path"), 0u);
    EXPECT_TRUE(Has(texts, "Xvfb"));
    EXPECT_TRUE(Has(texts, "Xorg"));
    // Under the rates' box (its bottom at 400), the decades 10 to 1000 and no 1.
    EXPECT_EQ(TextsAt(svg.str(), 415), (std::vector<std::string>{"10", "100", "1000"}));
    for (const char* tick : {"0", "1", "2", "3"})
        EXPECT_TRUE(Has(texts, tick)) << tick;
    EXPECT_FALSE(Has(texts, "4"));
}

// Compare's page: the verdict and the count first, both reports' lines over each other
// (old solid, new dashed) with their words as text, a row per cell with its verdict first,
// the notes, and nothing that leaves the page.
TEST(ComparePage, HoldsTheVerdictBothSeriesTheTableAndTheNotes) {
    SweepReport older = Shortfall();
    for (CellResult& c : older.cells) {
        c.latencyMedianMs = 0.5;
        c.screen->latencyMedianMs = 16;
    }
    SweepReport newer = older;
    newer.started = "2026-12-17T10:00:00Z";
    newer.cells[2].drawnPerS = 500;
    for (CellResult& c : newer.cells)
        c.latencyMedianMs = 2.5; // the window's latency alone rose
    const Comparison comparison = CompareReports(older, newer);
    const std::string page = ComparisonHtml(comparison, older, newer);
    EXPECT_NE(page.find("<p id=\"verdict\"><strong>0 of 6 cells flagged</strong></p>"),
              std::string::npos)
        << page;
    EXPECT_LT(page.find("id=\"verdict\""), page.find("<svg"));
    const size_t latency = page.find("<figure id=\"latency\">");
    ASSERT_NE(latency, std::string::npos) << page;
    const std::string shares = page.substr(0, latency), latencies = page.substr(latency);
    // Two modes, each a solid line of the old report's figure and a dashed one of the new:
    // the drawn shares in the first plot, the latency to the drawn copy in the second.
    const auto thick = [&](const std::string& part, const std::string& dashes) {
        return Count(part, "polyline[^>]*stroke=\"#(1f78b5|ff800d)\" stroke-width=\"2\"" + dashes);
    };
    for (const std::string* part : {&shares, &latencies}) {
        EXPECT_EQ(thick(*part, "/"), 2u);
        EXPECT_EQ(thick(*part, " stroke-dasharray=\"7,4\""), 2u);
        const std::vector<std::string> texts = Texts(*part);
        EXPECT_TRUE(Has(texts, "old"));
        EXPECT_TRUE(Has(texts, "new"));
    }
    // The screen's latency of each mode on either side, dotted and thinner.
    EXPECT_EQ(Count(latencies, "polyline[^>]*stroke=\"#(1f78b5|ff800d)\" stroke-width=\"1.5\" "
                               "stroke-dasharray=\"2,3\""),
              4u);
    const std::vector<std::string> latencyTexts = Texts(latencies);
    EXPECT_TRUE(AnyContains(latencyTexts, "tick to its drawn copy (Unity), dotted: to the screen"))
        << latencies;
    // Up the side, from 0 to past the screen's 16 ms in round steps.
    std::vector<std::string> ms;
    std::copy_if(latencyTexts.begin(), latencyTexts.end(), std::back_inserter(ms),
                 [](const std::string& t) { return t.ends_with(" ms"); });
    EXPECT_EQ(ms, (std::vector<std::string>{"0 ms", "5 ms", "10 ms", "15 ms", "20 ms"}));
    EXPECT_FALSE(AnyContains(latencyTexts, "every frame drawn"));
    // A row per cell, its verdict first: the fallen cell's unknown, one run a side.
    const size_t body = page.find("<tbody>"), end = page.find("</tbody>");
    ASSERT_LT(body, end);
    const std::string rows = page.substr(body, end - body);
    EXPECT_EQ(Count(rows, "tr"), 6u);
    EXPECT_NE(rows.find("<tr><td>unknown: drawn/s, latency</td><td>Client Forced</td><td>Unity</td>"
                        "<td>1000</td><td>790.0</td><td>500.0</td><td>0.633</td>"),
              std::string::npos)
        << rows;
    EXPECT_NE(page.find("<li>unknown: Client Forced, Unity, 1000/s: drawn/s ×0.633"),
              std::string::npos);
    EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
}

} // namespace
