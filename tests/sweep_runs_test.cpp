// Cells measured several times: the runs gathered into medians and spreads, the reports'
// forms of them, and compare weighing a change against the runs' noise. No display.
#include "figures/cell_runs.h"
#include "reports/compare.h"
#include "reports/compare_markdown.h"
#include "reports/compare_text.h"
#include "reports/report.h"
#include "support/sample_report.h"
#include "support/temp_folder.h"
#include "support/unwrapped.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A run of a cell whose figures all scale with drawn: the rates, latency and CPU.
CellResult RunOf(const std::string& mode, double drawn) {
    CellResult c;
    c.updateMode = mode;
    c.displayMode = "Unity";
    c.rate = 100;
    c.seconds = 1;
    c.ticksPerS = c.framesPerS = c.paintsPerS = drawn;
    c.drawnPerS = drawn;
    c.intervalMs = Spread{10, 11, 12, 13};
    c.lateTicks = int(drawn) % 3;
    c.latencyMedianMs = drawn / 100;
    c.cpuProgramUs = 50;
    c.cpuXServerUs = 40;
    c.peakRssKib = 20000 + int64_t(drawn);
    c.measuringKib = 8;
    return c;
}

// A report of one cell per mode, each run's drawn figure as given, measured interleaved.
SweepReport WithRuns(const std::vector<std::vector<double>>& drawnByMode) {
    std::vector<CellResult> measured;
    const size_t runs = drawnByMode.at(0).size();
    for (size_t k = 0; k < runs; ++k)
        for (size_t m = 0; m < drawnByMode.size(); ++m)
            measured.push_back(RunOf("Mode " + std::to_string(m), drawnByMode[m].at(k)));
    SweepReport r = ReportOfSomeMachine();
    r.settings->runs = int(runs);
    r.cells = GatherRuns(measured, drawnByMode.size());
    return r;
}

TEST(CellRuns, ACellsFiguresAreTheMediansOfItsRunsInTheOrderMeasured) {
    std::vector<CellResult> measured;
    for (double drawn : {90.0, 50.0, 100.0, 60.0, 95.0})
        measured.push_back(RunOf(measured.size() % 2 ? "B" : "A", drawn));
    measured[2].latencyMedianMs.reset(); // A's second run drew nothing it could time
    measured[1].intervalMs.reset();      // B's first run had fewer than two ticks
    measured[3].intervalMs.reset();
    measured[1].peakRssKib = 20051;
    // Five runs of a grid of two: the third pass was cut short after A.
    const std::vector<CellResult> cells = GatherRuns(measured, 2);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].updateMode, "A");
    ASSERT_EQ(cells[0].runs.size(), 3u);
    ASSERT_EQ(cells[1].runs.size(), 2u);
    EXPECT_EQ(cells[0].runs[1].drawnPerS, 100); // A's runs as measured: 90, 100, 95
    EXPECT_EQ(cells[0].drawnPerS, 95);
    EXPECT_EQ(cells[1].drawnPerS, 55); // the median of two runs lies between them
    // A figure a run did not measure is left out of its median; one none measured stays so.
    EXPECT_DOUBLE_EQ(*cells[0].latencyMedianMs, 0.925);
    EXPECT_FALSE(cells[1].intervalMs);
    // A count's median is a whole number; its spread keeps the half.
    EXPECT_EQ(cells[1].peakRssKib, 20056);
    EXPECT_EQ(FigureSpread(cells[1], FigureNamed("peak_rss_kib"))->median, 20055.5);
    EXPECT_EQ(cells[0].lateTicks, 1); // 0, 1, 2
    const RunSummary drawn = *FigureSpread(cells[0], FigureNamed("drawn_per_s"));
    EXPECT_EQ(drawn.min, 90);
    EXPECT_EQ(drawn.max, 100);
    EXPECT_EQ(drawn.Iqr(), 5); // quartiles 92.5 and 97.5
    // One run: the cell is that run.
    const std::vector<CellResult> one = GatherRuns({&measured[0], 1}, 2);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].drawnPerS, 90);
    EXPECT_EQ(one[0].runs.size(), 1u);
    EXPECT_THROW(FigureNamed("speed"), std::out_of_range);
}

// The observers' figures are gathered as the window's are: a run without a viewer, a
// compositor or a link is left out of that figure's median, a backlog at any run's start is
// no drained cell, and a cover in any run marks the cell.
TEST(CellRuns, TheObserversFiguresAreTheMediansOfTheRunsThatMeasuredThem) {
    std::vector<CellResult> measured = {RunOf("A", 100), RunOf("A", 100), RunOf("A", 100)};
    measured[1].viewer = ViewerFigures{60, 50, 0, 10.0, 20.0};
    measured[2].viewer = ViewerFigures{62, 60, 2, 12.0, 24.0};
    for (size_t k = 0; k < measured.size(); ++k) {
        measured[k].present = PresentFigures{59.0 + double(k), int64_t(k) * 2};
        measured[k].link = LinkCell{10.0 * double(k + 1), 20.0, 100.0, 5.0, 1, 0, true};
    }
    measured[0].link->roundTripMedianMs = 10;
    measured[2].link->drained = false;
    measured[1].obscured = true;
    for (CellResult& run : measured)
        run.path = CellPath{std::nullopt, CompositorInfo{"picom", 7}, false};
    measured[2].path->compositorChanged = true;
    const std::vector<CellResult> cells = GatherRuns(measured, 1);
    ASSERT_EQ(cells.size(), 1u);
    const CellResult& c = cells[0];
    ASSERT_TRUE(c.viewer);
    EXPECT_EQ(c.viewer->shownPerS, 55);
    EXPECT_EQ(*c.viewer->latencyMedianMs, 11);
    ASSERT_TRUE(c.present);
    EXPECT_EQ(c.present->vblankHz, 60);
    EXPECT_EQ(c.present->missedVblanks, 2);
    ASSERT_TRUE(c.link);
    EXPECT_EQ(*c.link->roundTripMedianMs, 20); // 10, 20, 30
    EXPECT_FALSE(c.link->drained);
    EXPECT_EQ(c.obscured, true);
    ASSERT_TRUE(c.path);
    EXPECT_EQ(c.path->compositorChanged, true) << "a change in any run marks the cell";
    EXPECT_EQ(FigureSpread(c, FigureNamed("viewer.shown_per_s"))->min, 50);
}

// The frame-timing figures: the median of the runs that measured them; unmeasured in none.
TEST(CellRuns, TheLowsAndAnimationErrorAreTheMediansOfTheRunsThatMeasuredThem) {
    std::vector<CellResult> measured = {RunOf("A", 100), RunOf("A", 100), RunOf("A", 100)};
    measured[0].drawnPacing = FramePacing{100, 80, 70, 90, 75, 0, 0};
    measured[2].drawnPacing = FramePacing{100, 60, 50, 70, 55, 2, 4};
    for (size_t k = 0; k < measured.size(); ++k) {
        measured[k].screen = ScreenFigures{};
        measured[k].screen->pacing = FramePacing{60, 40 + 5 * double(k), 30, 50, 35, 1, 2};
        measured[k].screen->animationError = AnimationError{double(k), 10 - double(k)};
    }
    measured[1].screen->animationError.reset();
    const std::vector<CellResult> cells = GatherRuns(measured, 1);
    ASSERT_EQ(cells.size(), 1u);
    const CellResult& c = cells[0];
    ASSERT_TRUE(c.drawnPacing);
    EXPECT_EQ(c.drawnPacing->low1Fps, 70); // of 80 and 60
    EXPECT_EQ(c.drawnPacing->stutterTimePercent, 2);
    ASSERT_TRUE(c.screen && c.screen->pacing && c.screen->animationError);
    EXPECT_EQ(c.screen->pacing->low1Fps, 45); // 40, 45, 50
    EXPECT_EQ(c.screen->animationError->p99Ms, 9); // of 10 and 8
    EXPECT_EQ(FigureRuns(c, FigureNamed("screen.animation_error_ms.median")).size(), 2u);

    std::vector<CellResult> unmeasured = {RunOf("A", 100), RunOf("A", 100)};
    unmeasured[0].screen = ScreenFigures{};
    const CellResult none = GatherRuns(unmeasured, 1)[0];
    EXPECT_FALSE(none.drawnPacing);
    ASSERT_TRUE(none.screen);
    EXPECT_FALSE(none.screen->pacing);
    EXPECT_FALSE(none.screen->animationError);
}

TEST(CellRuns, TheJsonKeepsEveryRunAndEachFiguresSpreadAndReadsBack) {
    const SweepReport report = WithRuns({{90, 100, 95, 80}});
    const auto json = nlohmann::json::parse(ReportJson(report));
    EXPECT_EQ(json["settings"]["runs"], 4);
    const auto& cell = json["cells"][0];
    EXPECT_EQ(cell["drawn_per_s"], 92.5); // the cell's own keys hold the medians
    ASSERT_EQ(cell["runs"].size(), 4u);
    EXPECT_EQ(cell["runs"][1]["drawn_per_s"], 100.0);
    EXPECT_FALSE(cell["runs"][1].contains("update_mode")); // named once, by the cell
    EXPECT_EQ(cell["runs"][1]["interval_ms"]["p99"], 12.0);
    EXPECT_EQ(cell["spread"]["drawn_per_s"],
              R"({"median": 92.5, "min": 80.0, "max": 100.0, "iqr": 8.75, "runs": 4})"_json);
    EXPECT_EQ(cell["spread"]["interval_ms.p99"]["iqr"], 0.0);

    const TempFolder folder;
    std::ofstream(folder / "runs.json") << ReportJson(report);
    const SweepReport back = ReadReport(folder / "runs.json");
    EXPECT_EQ(ReportJson(back), ReportJson(report));
    ASSERT_EQ(back.cells.at(0).runs.size(), 4u);
    EXPECT_EQ(back.cells[0].runs[3].updateMode, "Mode 0");
    EXPECT_EQ(back.cells[0].runs[3].drawnPerS, 80);

    // What is not a list of runs is refused, naming the place.
    struct Case {
        std::string runs, message;
    } cases[] = {{"[]", "cells[0].runs is not a list of 1 to 100 runs"},
                 {"{}", "cells[0].runs is not a list"},
                 {"[1]", "cells[0].runs[0] is not the figures of one run"},
                 {"[{\"runs\": []}]", "cells[0].runs[0] is not the figures of one run"},
                 {"[{}]", "cells[0].runs[0].seconds is missing"}};
    for (const Case& c : cases) {
        auto broken = json;
        broken["cells"][0]["runs"] = nlohmann::json::parse(c.runs);
        std::ofstream(folder / "broken.json") << broken.dump();
        try {
            ReadReport(folder / "broken.json");
            ADD_FAILURE() << c.runs;
        } catch (const ReportError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // A report from before runs were kept is one run a cell.
    auto old = json;
    old["cells"][0].erase("runs");
    old["settings"].erase("runs");
    std::ofstream(folder / "old.json") << old.dump();
    const SweepReport before = ReadReport(folder / "old.json");
    EXPECT_EQ(before.settings->runs, 1);
    EXPECT_EQ(before.cells.at(0).runs.size(), 1u);
    EXPECT_EQ(before.cells[0].runs[0].drawnPerS, 92.5);
}

TEST(CellRuns, TheTableGivesHalfTheInterquartileRangeAndTheCsvEveryRun) {
    const std::string many = ReportTable(WithRuns({{90, 100, 95, 80}}));
    // Quartiles 87.5 and 96.25: half the range between them is 4.375.
    EXPECT_NE(many.find(" 92.5 ±4.4 "), std::string::npos) << many;
    EXPECT_NE(many.find(" 0.925 ±0.044 "), std::string::npos) << many;
    const std::string one = ReportTable(WithRuns({{90}}));
    EXPECT_EQ(one.find("±"), std::string::npos) << one;

    const std::string csv = ReportCsv(WithRuns({{90, 100}, {50, 60}}));
    std::istringstream lines(csv);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    ASSERT_EQ(rows.size(), 5u) << csv;
    // Each cell's runs together, numbered as measured, each with that run's own figures.
    const char* starts[] = {"Mode 0,Unity,100,1.000,90.00,", "Mode 0,Unity,100,1.000,100.00,",
                            "Mode 1,Unity,100,1.000,50.00,", "Mode 1,Unity,100,1.000,60.00,"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i + 1].rfind(starts[i], 0), 0u) << rows[i + 1];
        EXPECT_TRUE(rows[i + 1].ends_with(i % 2 ? ",true,2" : ",true,1")) << rows[i + 1];
    }
}

// The drawn figure of one cell, run by run, on both sides, and the verdict. The cell has
// two gated figures with runs (drawn, and the latency that follows it), so each p is
// corrected for two tests.
TEST(CompareRuns, FlagsOnlyWhatTheNoiseOfTheRunsCannotExplain) {
    struct Case {
        const char* what;
        std::vector<double> older, newer;
        TOutcome drawn;   // the verdict on drawn/s
        std::string flag; // in the table's row, or in a note
    } cases[] = {
        {"same distribution",
         {100, 98, 102, 99, 101},
         {101, 99, 100, 102, 98},
         TOutcome::Same,
         "0 of 1 cells flagged"},
        {"past the threshold, within the noise",
         {100, 80, 120, 90, 110},
         {90, 70, 115, 85, 105},
         TOutcome::Same,
         "gated figures: 0 worse, 0 unknown, 2 same"},
        {"cut by 30 % in every run",
         {100, 98, 102, 99, 101},
         {70, 68.6, 71.4, 69.3, 70.7},
         TOutcome::Worse,
         "drawn/s fell (p 0.016)"},
        // One run of five out of line moves one rank only, and the test withholds the flag.
        {"one outlier among the cut runs",
         {100, 98, 102, 99, 101},
         {70, 68.6, 150, 69.3, 70.7},
         TOutcome::Unknown,
         "unknown: Mode 0, Unity, 100/s: drawn/s ×0.700 [0.676, 1.500] (p 0.302): about 13 runs "
         "a side would let the test decide"},
        // Four a side reach p 0.029, which two tests correct to 0.057: never below 0.05.
        {"four runs a side, two tests",
         {100, 98, 102, 99},
         {70, 68.6, 71.4, 69.3},
         TOutcome::Unknown,
         "warning: with 4 runs a side no change can be significant among the 2 gated figures"},
        {"three runs a side never do",
         {100, 98, 102},
         {70, 68.6, 71.4},
         TOutcome::Unknown,
         "unknown: Mode 0, Unity, 100/s: drawn/s ×0.700 [no interval: too few runs] (p 0.200): "
         "about 6 runs a side would let the test decide"},
        {"three runs a side, within the threshold",
         {100, 98, 102},
         {99, 97, 101},
         TOutcome::Unknown,
         "0 of 1 cells flagged"},
        {"one run a side", {100}, {70}, TOutcome::Unknown, "warning: with 1 run a side"},
        {"one run on one side",
         {100, 98, 102, 99, 101},
         {70},
         TOutcome::Unknown,
         "unknown: Mode 0, Unity, 100/s: drawn/s"},
        {"one run a side, within the threshold", {100}, {97}, TOutcome::Unknown,
         "0 of 1 cells flagged"},
    };
    for (const Case& k : cases) {
        // Only drawn/s and the latency differ: the other figures do not scale with it.
        const SweepReport older = WithRuns({k.older}), newer = WithRuns({k.newer});
        const Comparison c = CompareReports(older, newer);
        ASSERT_EQ(c.cells.size(), 1u) << k.what;
        const bool worse = k.drawn == TOutcome::Worse;
        EXPECT_EQ(c.Flagged(), worse ? 1 : 0) << k.what;
        EXPECT_EQ(c.Failed(), worse) << k.what;
        EXPECT_EQ(c.cells[0].Figure("drawn_per_s").outcome, k.drawn) << k.what;
        const std::string table = Unwrapped(ComparisonTable(c, older, newer));
        EXPECT_NE(table.find(k.flag), std::string::npos) << k.what << ":\n" << table;
        CompareSettings strict;
        strict.strict = true;
        EXPECT_EQ(CompareReports(older, newer, strict).Failed(), k.drawn != TOutcome::Same)
            << k.what;
    }
}

TEST(CompareRuns, TheTableShowsTheMediansAndTheirRatio) {
    const SweepReport older = WithRuns({{100, 98, 102, 99, 101}});
    const SweepReport newer = WithRuns({{70, 68.6, 71.4, 69.3, 70.7}});
    const std::string table =
        ComparisonTable(CompareReports(older, newer), older, newer, TCompareWidth::Wide);
    const size_t mode = table.find("Mode 0");
    ASSERT_NE(mode, std::string::npos) << table;
    // The cell's whole row: its verdict comes first.
    const size_t row = table.rfind('\n', mode) + 1;
    const std::string line = table.substr(row, table.find('\n', mode) - row);
    EXPECT_EQ(line.rfind("drawn/s fell (p 0.016)", 0), 0u) << line;
    for (const char* value : {" 100.0 ", " 70.0 ", " 0.700 ", "drawn/s fell (p 0.016)"})
        EXPECT_NE(line.find(value), std::string::npos) << value << " in " << line;
    EXPECT_NE(table.find("5 runs per cell"), std::string::npos) << table;
}

// The Markdown comparison is a table a Markdown reader takes: a heading, a rule, a row per
// cell, every row as wide as the heading; the two reports' facts above it.
TEST(CompareRuns, TheMarkdownIsATableWithARowPerCell) {
    const SweepReport older = WithRuns({{100, 98, 102, 99, 101}, {50, 51, 49, 50, 52}});
    SweepReport newer = WithRuns({{70, 68.6, 71.4, 69.3, 70.7}, {50, 51, 49, 50, 52}});
    newer.machine.cpu = "Other | CPU";
    const std::string md = ComparisonMarkdown(CompareReports(older, newer), older, newer);
    std::vector<std::vector<std::string>> tables; // of each table, its rows' cells joined
    std::vector<std::vector<size_t>> widths;
    std::istringstream lines(md);
    bool inTable = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] != '|') {
            inTable = false;
            continue;
        }
        if (!inTable) {
            tables.emplace_back();
            widths.emplace_back();
        }
        inTable = true;
        // Cells are split on the "|" that are not escaped.
        size_t cells = 0;
        for (size_t i = 0; i < line.size(); ++i)
            cells += line[i] == '|' && (i == 0 || line[i - 1] != '\\');
        tables.back().push_back(line);
        widths.back().push_back(cells - 1);
    }
    ASSERT_EQ(tables.size(), 2u) << md;
    // The facts, folded, hold only the one the reports differ in: the processor.
    ASSERT_EQ(tables[0].size(), 3u) << md;
    EXPECT_NE(tables[0][2].find("Other \\| CPU"), std::string::npos) << md;
    EXPECT_EQ(md.find("Started"), std::string::npos) << md;
    const size_t details = md.find("<details><summary>"), facts = md.find(tables[0][0]);
    EXPECT_LT(details, facts) << md;
    EXPECT_LT(facts, md.find("</details>")) << md;
    EXPECT_NE(md.find("Other \\| CPU"), std::string::npos) << md;
    const std::vector<std::string>& cells = tables[1];
    ASSERT_EQ(cells.size(), 4u) << md; // heading, rule, two cells
    for (const std::vector<size_t>& table : widths)
        for (size_t w : table)
            EXPECT_EQ(w, table[0]) << md;
    EXPECT_EQ(widths[1][0], 25u);
    EXPECT_NE(cells[0].find("| drawn old | drawn new | drawn × |"), std::string::npos) << md;
    EXPECT_EQ(cells[1].find_first_not_of("|:- "), std::string::npos) << cells[1];
    // The verdict first.
    EXPECT_EQ(cells[0].rfind("| flagged | update mode | figure | rate |", 0), 0u) << md;
    EXPECT_EQ(cells[2].rfind("| drawn/s fell (p 0.032) | Mode 0 | Unity | 100 | 100.0 | 70.0 | 0.700 |",
                             0),
              0u)
        << md;
    // Two cells, two gated figures each: four tests, 2/252 × 4.
    EXPECT_NE(cells[2].find("drawn/s fell (p 0.032)"), std::string::npos) << md;
    EXPECT_NE(cells[3].find("| - |"), std::string::npos) << md;
    EXPECT_NE(md.find("1 of 2 cells flagged"), std::string::npos) << md;
    // The count at the top, before the facts and the table.
    EXPECT_EQ(md.find("# tamrix-sweep comparison\n\n**1 of 2 cells flagged"), 0u) << md;
}

// Each figure is weighed by its own runs: the p99 interval up 20 % in every run, the CPU
// time per frame the same, run by run, on both sides but spread.
TEST(CompareRuns, EachFigureIsWeighedByItsOwnRuns) {
    const auto report = [](double p99Factor) {
        const double cpu[] = {50, 53, 48, 51, 49}, p99[] = {12, 12.4, 11.8, 12.2, 11.9};
        std::vector<CellResult> measured;
        for (size_t k = 0; k < std::size(cpu); ++k) {
            CellResult run = RunOf("Mode 0", 100);
            run.cpuProgramUs = cpu[k];
            run.intervalMs->p99 = p99[k] * p99Factor;
            measured.push_back(run);
        }
        SweepReport r = ReportOfSomeMachine();
        r.settings->runs = int(measured.size());
        r.cells = GatherRuns(measured, 1);
        return r;
    };
    const SweepReport older = report(1), newer = report(1.2);
    CompareSettings interval;
    interval.gate = {"interval"};
    const Comparison c = CompareReports(older, newer, interval);
    ASSERT_EQ(c.cells.size(), 1u);
    // Five runs a side all apart: 2 of the 252 splits are as far, p = 0.008, the one gated
    // figure's test corrected for itself alone.
    EXPECT_EQ(c.cells[0].worse, std::vector<std::string>{"p99 interval rose"});
    EXPECT_EQ(c.cells[0].evidence, std::vector<std::string>{"p 0.008"});
    EXPECT_NE(Unwrapped(ComparisonTable(c, older, newer)).find("p99 interval rose (p 0.008)"),
              std::string::npos);
}

} // namespace
