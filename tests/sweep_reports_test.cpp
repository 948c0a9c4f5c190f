// The sweep's arithmetic, reports, comparison and command line: no display.
#include "sweep/compare.h"
#include "sweep/options.h"
#include "sweep/report.h"
#include "sweep/tick_statistics.h"
#include "sweep/whole_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int64_t kMs = 1000000; // nanoseconds

TEST(TickStatistics, PercentilesByNearestRank) {
    const std::vector<double> sorted = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(Percentile(sorted, 50), 5);
    EXPECT_EQ(Percentile(sorted, 90), 9);
    EXPECT_EQ(Percentile(sorted, 99), 10);
    EXPECT_EQ(Percentile(sorted, 0), 1);
    // Rank 8.1 is the 9th value: ranks go up, not to the nearest.
    EXPECT_EQ(Percentile(sorted, 81), 9);
    EXPECT_EQ(Percentile(std::vector<double>{}, 50), 0);
}

TEST(TickStatistics, IntervalsAndLateTicks) {
    // Ticks at 0, 1, 2, 4 (late: 2 ms after the one before), 5, 6.6 (1.6: late), 7.5 ms.
    const std::vector<int64_t> ticks = {0, 1 * kMs, 2 * kMs, 4 * kMs, 5 * kMs, 66 * kMs / 10,
                                        75 * kMs / 10};
    const auto spread = IntervalSpread(ticks);
    ASSERT_TRUE(spread);
    EXPECT_DOUBLE_EQ(spread->median, 1.0);
    EXPECT_DOUBLE_EQ(spread->max, 2.0);
    EXPECT_DOUBLE_EQ(spread->p99, 2.0);
    EXPECT_EQ(LateTicks(ticks, 1 * kMs), 2);
    EXPECT_EQ(LateTicks(ticks, 2 * kMs), 0);
    EXPECT_FALSE(IntervalSpread(std::vector<int64_t>{5}));
}

TEST(TickStatistics, EachSpreadFigureIsItsOwnPercentile) {
    // Intervals 1..10 ms and one of 20: p50 is the 6th, p90 the 10th, p99 and max the 11th.
    std::vector<int64_t> ticks = {0};
    for (int64_t interval : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20})
        ticks.push_back(ticks.back() + interval * kMs);
    const auto spread = IntervalSpread(ticks);
    ASSERT_TRUE(spread);
    EXPECT_DOUBLE_EQ(spread->median, 6.0);
    EXPECT_DOUBLE_EQ(spread->p90, 10.0);
    EXPECT_DOUBLE_EQ(spread->p99, 20.0);
    EXPECT_DOUBLE_EQ(spread->max, 20.0);
}

TEST(TickStatistics, ALateTickIsMoreThanOneAndAHalfIntervals) {
    constexpr int64_t nominal = 2 * kMs;
    struct Case {
        int64_t interval;
        int late;
    } cases[] = {{nominal, 0}, {3 * kMs, 0}, {3 * kMs + 1, 1}, {10 * kMs, 1}};
    for (const Case& c : cases) {
        const std::vector<int64_t> ticks = {5 * kMs, 5 * kMs + c.interval};
        EXPECT_EQ(LateTicks(ticks, nominal), c.late) << c.interval << " ns";
    }
}

TEST(TickStatistics, LatencyRunsFromTheLatestTickBeforeTheCopy) {
    const std::vector<int64_t> ticks = {10 * kMs, 20 * kMs, 30 * kMs};
    // A copy before any tick has no frame of the stretch; two copies after one tick both
    // count from it (one paint served two requests, or a repeated copy).
    const std::vector<int64_t> drawn = {5 * kMs, 12 * kMs, 20 * kMs, 24 * kMs, 25 * kMs, 31 * kMs};
    EXPECT_EQ(Latencies(ticks, drawn), (std::vector<double>{0, 1, 2, 4, 5}));
}

SweepReport SampleReport() {
    SweepReport r;
    r.version = "1.0.0";
    r.started = "2026-12-16T10:00:00Z";
    r.complete = true;
    r.policy = "Slow";
    r.machine = {"Some CPU", 2, "Linux 6.1", "The X.Org Foundation 12101007", "1280x1024x24", "2.24.33",
                 "Xvfb"};
    CellResult a;
    a.updateMode = "Client Forced";
    a.displayMode = "Unity";
    a.rate = 1000;
    a.seconds = 5.001;
    a.ticksPerS = a.framesPerS = a.paintsPerS = 999.5;
    a.drawnPerS = 999.0;
    a.windowPaintsPerS = 1;
    a.paintRateHz = 1001;
    a.loadPercent = 37.5;
    a.intervalMs = Spread{1.0, 1.05, 1.2, 3.5};
    a.lateTicks = 2;
    a.latencyMedianMs = 0.2;
    a.latencyP99Ms = 0.6;
    a.cpuProgramUs = 80;
    a.cpuXServerUs = 60;
    a.peakRssKib = 20000;
    a.measuringKib = 96;
    CellResult b = a;
    b.updateMode = "No Refresh";
    b.drawnPerS = 0;
    b.latencyMedianMs.reset();
    b.latencyP99Ms.reset();
    b.cpuXServerUs.reset();
    b.intervalMs.reset();
    r.cells = {a, b};
    return r;
}

// A report written to a temporary file, removed afterwards.
struct ReportFile {
    explicit ReportFile(const std::string& text) {
        char name[] = "/tmp/tamrix-report-XXXXXX";
        close(mkstemp(name));
        path = name;
        std::ofstream(path) << text;
    }
    ~ReportFile() { unlink(path.c_str()); }
    std::string path;
};

TEST(Report, JsonHasTheKeysScriptsRelyOnAndReadsBack) {
    const SweepReport report = SampleReport();
    const auto json = nlohmann::json::parse(ReportJson(report));
    EXPECT_EQ(json["schema"], "tamrix-sweep/1");
    EXPECT_EQ(json["program"]["version"], "1.0.0");
    EXPECT_EQ(json["complete"], true);
    for (const char* key : {"cpu", "cores", "kernel", "x_server", "screen", "gtk"})
        EXPECT_TRUE(json["machine"].contains(key)) << key;
    EXPECT_EQ(json["machine"]["x_server_program"], "Xvfb");
    const auto& cell = json["cells"][0];
    for (const char* key :
         {"update_mode", "display_mode", "rate", "seconds", "ticks_per_s", "frames_per_s",
          "paints_per_s", "window_paints_per_s", "drawn_per_s", "paint_rate_hz", "load_percent",
          "interval_ms", "late_ticks", "latency_ms", "cpu_us_per_frame", "peak_rss_kib"})
        EXPECT_TRUE(cell.contains(key)) << key;
    EXPECT_EQ(cell["measuring_kib"], 96);
    EXPECT_EQ(cell["interval_ms"]["p90"], 1.05);
    EXPECT_EQ(cell["cpu_us_per_frame"]["x_server"], 60.0);
    // What could not be measured is null, not zero.
    EXPECT_TRUE(json["cells"][1]["latency_ms"]["median"].is_null());
    EXPECT_TRUE(json["cells"][1]["cpu_us_per_frame"]["x_server"].is_null());
    EXPECT_TRUE(json["cells"][1]["interval_ms"].is_null());

    const ReportFile file(ReportJson(report));
    const SweepReport back = ReadReport(file.path);
    EXPECT_EQ(ReportJson(back), ReportJson(report));
}

TEST(Report, CsvHasOneRowPerCellAndEmptyFieldsForWhatIsMissing) {
    const std::string csv = ReportCsv(SampleReport());
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = csv.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(csv.substr(start, end - start));
    ASSERT_EQ(lines.size(), 3u);
    const auto fields = [](const std::string& line) { return std::count(line.begin(), line.end(), ',') + 1; };
    EXPECT_EQ(fields(lines[0]), 22);
    EXPECT_EQ(fields(lines[1]), 22);
    EXPECT_EQ(fields(lines[2]), 22);
    EXPECT_EQ(lines[2].rfind("No Refresh,Unity,1000,", 0), 0u);
    EXPECT_NE(lines[2].find(",,"), std::string::npos);
}

TEST(Report, ReadingRefusesWhatIsNotAReport) {
    struct Case {
        std::string text, message;
    } cases[] = {{"not json {", "is not JSON"},
                 {R"({"schema": "other/2", "cells": []})", "is not a report of schema"},
                 {R"([1, 2])", "is not a report of schema"},
                 {R"({"schema": "tamrix-sweep/1"})", "lacks what"}};
    for (const Case& c : cases) {
        const ReportFile file(c.text);
        try {
            ReadReport(file.path);
            ADD_FAILURE() << c.text;
        } catch (const ReportError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(ReadReport("/nonexistent/report.json"), ReportError);
}

TEST(Compare, ARunAgainstItselfFlagsNothing) {
    const SweepReport r = SampleReport();
    const Comparison c = CompareReports(r, r, 5);
    EXPECT_EQ(c.Flagged(), 0);
    ASSERT_EQ(c.cells.size(), 2u);
    EXPECT_EQ(*c.cells[0].drawnRatio, 1.0);
    EXPECT_FALSE(c.cells[1].drawnRatio); // nothing drawn in either: no ratio
}

TEST(Compare, FlagsEachWayACellCanGetWorse) {
    struct Case {
        const char* what;
        void (*worsen)(CellResult&);
        bool flagged;
    } cases[] = {
        {"drawn/s fell", [](CellResult& c) { c.drawnPerS *= 0.9; }, true},
        {"CPU/frame rose", [](CellResult& c) { *c.cpuProgramUs *= 1.1; }, true},
        {"p99 interval rose", [](CellResult& c) { c.intervalMs->p99 *= 1.2; }, true},
        {"within the threshold", [](CellResult& c) { c.drawnPerS *= 0.97; }, false},
        {"better", [](CellResult& c) { *c.cpuProgramUs *= 0.5; }, false},
    };
    for (const Case& k : cases) {
        SweepReport slower = SampleReport();
        k.worsen(slower.cells[0]);
        const Comparison c = CompareReports(SampleReport(), slower, 5);
        EXPECT_EQ(c.Flagged(), k.flagged ? 1 : 0) << k.what;
        if (k.flagged) {
            ASSERT_EQ(c.cells[0].worse.size(), 1u) << k.what;
            EXPECT_EQ(c.cells[0].worse[0], k.what);
        }
    }
}

TEST(Compare, CellsWithoutAPartnerAreListed) {
    SweepReport other = SampleReport();
    other.cells[1].rate = 500;
    const Comparison c = CompareReports(SampleReport(), other, 5);
    EXPECT_EQ(c.cells.size(), 1u);
    EXPECT_EQ(c.onlyInOld, std::vector<std::string>{"No Refresh, Unity, 1000/s"});
    EXPECT_EQ(c.onlyInNew, std::vector<std::string>{"No Refresh, Unity, 500/s"});
}

const WindowLists kLists{{"Server Request", "Server Update", "Client Update", "Client Forced", "No Refresh"},
                         {"Unity", "Fishtail", "Process Only"},
                         {"Slow", "Fast", "Off"}};

SweepOptions Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "tamrix-sweep");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return ParseSweepOptions(int(args.size()), argv.data(), kLists);
}

TEST(Options, DefaultsAndNamesInAnyCase) {
    const SweepOptions defaults = Parse({});
    EXPECT_EQ(defaults.modes, kLists.updateModes);
    EXPECT_EQ(defaults.rates, (std::vector<int>{1, 10, 100, 500, 1000}));
    EXPECT_EQ(defaults.figures, std::vector<std::string>{"Unity"});
    EXPECT_EQ(defaults.policy, "Slow");
    EXPECT_EQ(defaults.seconds, 5);
    EXPECT_EQ(defaults.warmup, 1);
    const SweepOptions o = Parse({"--modes=client forced, NO REFRESH", "--rates=3,1000",
                                  "--figures=process only", "--policy=off", "--seconds=0.5",
                                  "--warmup=0"});
    EXPECT_EQ(o.modes, (std::vector<std::string>{"Client Forced", "No Refresh"}));
    EXPECT_EQ(o.rates, (std::vector<int>{3, 1000}));
    EXPECT_EQ(o.figures, std::vector<std::string>{"Process Only"});
    EXPECT_EQ(o.policy, "Off");
    EXPECT_EQ(o.seconds, 0.5);
    EXPECT_EQ(Parse({"--modes=all"}).modes, kLists.updateModes);
}

TEST(Options, BadUsageNamesTheOptionAndTheValue) {
    struct Case {
        std::vector<std::string> args;
        std::string mentions;
    } cases[] = {{{"--modes=Client Slow"}, "\"Client Slow\""},
                 {{"--modes=Client Forced,,No Refresh"}, "--modes"},
                 {{"--figures=Spiral"}, "\"Spiral\""},
                 {{"--policy=Medium"}, "\"Medium\""},
                 {{"--rates=0"}, "\"0\""},
                 {{"--rates=1001"}, "\"1001\""},
                 {{"--rates=-5"}, "\"-5\""},
                 {{"--rates=ten"}, "\"ten\""},
                 {{"--seconds=0"}, "--seconds"},
                 {{"--seconds=-1"}, "--seconds"},
                 {{"--seconds=nan"}, "--seconds"},
                 {{"--warmup=-1"}, "--warmup"},
                 {{"--plot=out.pdf"}, "\"out.pdf\""},
                 {{"--frobnicate"}, "--frobnicate"},
                 {{"stray"}, "\"stray\""},
                 {{"--xvfb", "--display=:3"}, "--xvfb"}};
    for (const Case& c : cases) {
        try {
            Parse(c.args);
            ADD_FAILURE() << c.args[0];
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
        }
    }
}

TEST(WholeFile, WritesWholeOrLeavesNothing) {
    char folder[] = "/tmp/tamrix-whole-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/out.txt";
    WriteWhole(path, std::string("first"));
    EXPECT_THROW(WriteWhole(path, [](const std::string&) { throw std::runtime_error("broke"); }),
                 std::runtime_error);
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "first"); // the failed write left the old file and no temporary
    EXPECT_THROW(CheckWritable(std::string(folder) + "/missing/out.txt"), std::runtime_error);
    EXPECT_THROW(CheckWritable(folder), std::runtime_error);
    unlink(path.c_str());
    EXPECT_EQ(rmdir(folder), 0) << "something was left behind";
}

} // namespace
