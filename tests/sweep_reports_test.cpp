// The sweep's arithmetic, reports, comparison and command line: no display.
#include "figures/cell_runs.h"
#include "figures/tick_statistics.h"
#include "reports/compare.h"
#include "reports/compare_text.h"
#include "reports/report.h"
#include "reports/report_columns.h"
#include "reports/table_summary.h"
#include "reports/terminal_style.h"
#include "reports/text_table.h"
#include "reports/whole_file.h"
#include "support/sample_report.h"
#include "support/temp_folder.h"
#include "support/unwrapped.h"
#include "sweep/edit_distance.h"
#include "sweep/options.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int64_t kMs = 1000000; // nanoseconds

// Percentile takes the value at nearest rank, rounding the rank up: p50 of these ten values is
// rank 5.0, the 5th value 5; p90 is rank 9.0, value 9; p99 is rank 9.9, taken up to the 10th,
// value 10.
TEST(TickStatistics, PercentilesByNearestRank) {
    const std::vector<double> sorted = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(Percentile(sorted, 50), 5);
    EXPECT_EQ(Percentile(sorted, 90), 9);
    EXPECT_EQ(Percentile(sorted, 99), 10);
    // p0 gives rank 0, and the lowest value comes back rather than nothing before it.
    EXPECT_EQ(Percentile(sorted, 0), 1);
    // Rank 8.1 is the 9th value: ranks go up, not to the nearest.
    EXPECT_EQ(Percentile(sorted, 81), 9);
    // An empty list has no value at any rank, and Percentile gives 0 for it.
    EXPECT_EQ(Percentile(std::vector<double>{}, 50), 0);
}

// The seven ticks give six intervals: 1, 1, 2, 1, 1.6 and 0.9 ms. Sorted they are 0.9, 1, 1, 1,
// 1.6, 2, so the median at rank 3 is 1.0, the p99 at rank 5.94 (taken up to 6) is 2.0, and so is
// the max.
TEST(TickStatistics, IntervalsAndLateTicks) {
    // Ticks at 0, 1, 2, 4 (late: 2 ms after the one before), 5, 6.6 (1.6: late), 7.5 ms.
    const std::vector<int64_t> ticks = {0, 1 * kMs, 2 * kMs, 4 * kMs, 5 * kMs, 66 * kMs / 10,
                                        75 * kMs / 10};
    const auto spread = IntervalSpread(ticks);
    ASSERT_TRUE(spread);
    EXPECT_DOUBLE_EQ(spread->median, 1.0);
    EXPECT_DOUBLE_EQ(spread->max, 2.0);
    EXPECT_DOUBLE_EQ(spread->p99, 2.0);
    // With a nominal interval of 1 ms, a tick is late when its interval is past 1.5 ms: the 2 ms
    // and 1.6 ms intervals are, so 2. With 2 ms nominal the bar is 3 ms and none is late.
    EXPECT_EQ(LateTicks(ticks, 1 * kMs), 2);
    EXPECT_EQ(LateTicks(ticks, 2 * kMs), 0);
    // A single tick has no interval, so there is no spread at all, not a spread of zeros.
    EXPECT_FALSE(IntervalSpread(std::vector<int64_t>{5}));
}

TEST(TickStatistics, EachSpreadFigureIsItsOwnPercentile) {
    // Intervals 1..10 ms and one of 20: p50 is the 6th, p90 the 10th, p99 and max the 11th.
    std::vector<int64_t> ticks = {0};
    for (int64_t interval : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20})
        ticks.push_back(ticks.back() + interval * kMs);
    // Eleven intervals sorted: p50 is rank 5.5, taken up to the 6th (6 ms); p90 is rank 9.9, the
    // 10th (10 ms); p99 is rank 10.89, the 11th (20 ms), the same value as the max.
    const auto spread = IntervalSpread(ticks);
    ASSERT_TRUE(spread);
    EXPECT_DOUBLE_EQ(spread->median, 6.0);
    EXPECT_DOUBLE_EQ(spread->p90, 10.0);
    EXPECT_DOUBLE_EQ(spread->p99, 20.0);
    EXPECT_DOUBLE_EQ(spread->max, 20.0);
}

TEST(TickStatistics, ALateTickIsMoreThanOneAndAHalfIntervals) {
    // At 2 ms nominal the bar is 1.5 × 2 = 3 ms. An interval of exactly 3 ms is on time, 3 ms and
    // one nanosecond is late: the comparison is strict, and it is made in whole nanoseconds.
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

// Two cells of one report: a fully measured Client Forced cell and a No Refresh copy with nothing
// drawn and its optional figures cleared. Most tests below start from it, so their expected
// strings and ratios are built on its values.
SweepReport SampleReport() {
    SweepReport r = ReportOfSomeMachine();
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
    // The fields go in the order the JSON test below checks: updates, shown, repeated and unread
    // per second, dropped percent, interval median and p99, latency median and p99, then read per
    // second.
    a.screen = ScreenFigures{60.0, 59.5, 0.5, 0, 94.0, 16.7, 17.1, 9.5, 16.2, 58.0};
    // Average fps, the 1 % and 0.1 % lows, the 1st and 0.1th percentiles, then stutter by frames
    // and by time, as the JSON's pacing object lists them.
    a.drawnPacing = FramePacing{998.5, 900, 850, 910, 860, 0.25, 0.5};
    a.screen->pacing = FramePacing{59.5, 50, 40, 55, 45, 1, 2.5};
    a.screen->animationError = AnimationError{0.5, 4.25};
    // The copy keeps the first cell's rates, CPU and memory, so a difference seen between the two
    // rows comes from the fields reset or changed here.
    CellResult b = a;
    b.drawnPacing.reset();
    b.screen.reset();
    b.updateMode = "No Refresh";
    // No Refresh is expected to draw nothing: this zero is a real count, which the table and
    // summary tests treat apart from a figure that was not measured.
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
    // mkstemp makes a file with a fresh name and opens it; the descriptor is closed at once and
    // the text written through a stream by name, so each case gets its own file.
    explicit ReportFile(const std::string& text) {
        char name[] = "/tmp/tamrix-report-XXXXXX";
        close(mkstemp(name));
        path = name;
        std::ofstream(path) << text;
    }
    // The file is removed when the object goes out of scope, also when an assertion ends the test
    // early.
    ~ReportFile() { unlink(path.c_str()); }
    std::string path;
};

// The whole top of the report is compared as one JSON value, so an added, renamed or
// reordered-in-meaning key fails here; the cells are checked key by key below.
TEST(Report, JsonHasTheKeysScriptsRelyOnAndReadsBack) {
    const SweepReport report = SampleReport();
    auto json = nlohmann::json::parse(ReportJson(report));
    // Every key but the cells, with its value.
    nlohmann::json top = json;
    // The cells differ in shape between the two sample cells, so they are taken out before the top
    // is compared whole.
    top.erase("cells");
    EXPECT_EQ(top, R"({"schema": "tamrix-sweep/2",
                       "program": {"name": "tamrix-sweep", "version": "1.0.0"},
                       "started": "2026-12-16T10:00:00Z", "complete": true, "policy": "Slow",
                       "settings": {"seconds": 5.0, "warmup": 1.0, "runs": 1,
                                    "frame": {"width": 469, "height": 292}},
                       "machine": {"cpu": "Some CPU", "cores": 2, "kernel": "Linux 6.1",
                                   "x_server": "The X.Org Foundation 12101007",
                                   "screen": "1280x1024x24", "gtk": "2.24.33",
                                   "x_server_program": "Xvfb", "display": null,
                                   "refresh_hz": null, "window_manager": null,
                                   "wayland_output": null,
                                   "load_average": {"start": null, "end": null}},
                       "frame": {"width": 469, "height": 292}, "command_line": [],
                       "frames_clock": null, "warnings": [], "link": null,
                       "interleaved": null})"_json);
    // Only the presence of these keys is checked, as scripts read them; their values are checked
    // where a number matters.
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
    // The screen object is compared whole: each ScreenFigures field lands under its own key, and
    // the pacing and animation error nest inside it.
    EXPECT_EQ(cell["screen"], R"({"updates_per_s": 60.0, "shown_per_s": 59.5,
                                  "read_per_s": 58.0, "repeated_per_s": 0.5, "unread_per_s": 0.0,
                                  "dropped_percent": 94.0,
                                  "interval_ms": {"median": 16.7, "p99": 17.1},
                                  "latency_ms": {"median": 9.5, "p99": 16.2},
                                  "pacing": {"average_fps": 59.5, "low_1_percent_fps": 50.0,
                                             "low_0_1_percent_fps": 40.0,
                                             "percentile_1_fps": 55.0,
                                             "percentile_0_1_fps": 45.0,
                                             "stutter_frames_percent": 1.0,
                                             "stutter_time_percent": 2.5},
                                  "animation_error_ms": {"median": 0.5, "p99": 4.25}})"_json);
    EXPECT_EQ(cell["drawn_pacing"]["low_1_percent_fps"], 900.0);
    EXPECT_EQ(cell["drawn_pacing"]["stutter_time_percent"], 0.5);
    EXPECT_TRUE(json["cells"][1]["screen"].is_null());
    EXPECT_TRUE(json["cells"][1]["drawn_pacing"].is_null());

    // Writing, reading and writing again must give the very same text, so no field is lost or
    // changed on the way through ReadReport.
    const ReportFile file(ReportJson(report));
    const SweepReport back = ReadReport(file.path);
    EXPECT_EQ(ReportJson(back), ReportJson(report));
    EXPECT_EQ(back.policy, "Slow");
    EXPECT_EQ(back.settings, report.settings);
    // The sample sets no link, client or output, and each of these keys is still written, as null.
    EXPECT_TRUE(json["cells"][0]["link"].is_null());
    EXPECT_TRUE(json["cells"][0]["client"].is_null());
    EXPECT_TRUE(json["cells"][0]["output"].is_null());
}

// A client's screen and a Wayland output: each cell's figures, null where unmeasured, and
// the output named at the top, read back as written.
TEST(Report, AClientsAndAnOutputsFiguresAreWrittenAndReadBack) {
    // A cell with every client and output figure, and one with only the names, so both a filled
    // and a null object are written and read back.
    SweepReport report = SampleReport();
    report.machine.waylandOutput = "sway, output HEADLESS-1, 60 Hz";
    report.cells[0].client = ClientFigures{":7", 61.5, 60.25, 0.5, 4.5, 9.0};
    report.cells[0].output = OutputFigures{"HEADLESS-1", 60.0, 55.0, 54.5, 45.5, 22.0, 33.0};
    // Empty braces leave each optional figure unset; only the display name is known, and the
    // figures come out as null.
    report.cells[1].client = ClientFigures{":7", {}, {}, {}, {}, {}};
    report.cells[1].output = OutputFigures{"HEADLESS-1", {}, {}, {}, {}, {}, {}};
    const auto json = nlohmann::json::parse(ReportJson(report));
    EXPECT_EQ(json["machine"]["wayland_output"], "sway, output HEADLESS-1, 60 Hz");
    EXPECT_EQ(json["cells"][0]["client"], R"({"display": ":7", "frames_per_s": 61.5,
        "shown_per_s": 60.25, "torn_per_s": 0.5,
        "latency_ms": {"median": 4.5, "p99": 9.0}})"_json);
    EXPECT_EQ(json["cells"][0]["output"], R"({"name": "HEADLESS-1", "refresh_hz": 60.0,
        "frames_per_s": 55.0, "shown_per_s": 54.5, "dropped_percent": 45.5,
        "latency_ms": {"median": 22.0, "p99": 33.0}})"_json);
    EXPECT_TRUE(json["cells"][1]["client"]["shown_per_s"].is_null());
    EXPECT_TRUE(json["cells"][1]["output"]["refresh_hz"].is_null());
    const ReportFile file(ReportJson(report));
    EXPECT_EQ(ReportJson(ReadReport(file.path)), ReportJson(report));
}

// Over a link, the settings at the top and each cell's figures, read back as written.
TEST(Report, ALinksFiguresAreWrittenAndReadBack) {
    // The link settings at the top of the report, and per cell the round trip, bytes each way,
    // waits, backlog and whether the link drained.
    SweepReport report = SampleReport();
    report.link = LinkSettings{10, 10.0};
    report.cells[0].link = LinkCell{20.5, 75.25, 2614.5, 0.5, 15.5, 4096, false};
    // A cell over a link where nothing was measured: the optional figures null, the counts zero,
    // drained true.
    report.cells[1].link =
        LinkCell{std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0, 0, true};
    const auto json = nlohmann::json::parse(ReportJson(report));
    EXPECT_EQ(json["link"], R"({"delay_ms": 10.0, "mbit": 10.0})"_json);
    EXPECT_EQ(json["cells"][0]["link"], R"({"round_trip_ms": {"median": 20.5, "p99": 75.25},
        "bytes_per_frame": {"to_server": 2614.5, "from_server": 0.5}, "waits_per_s": 15.5,
        "backlog_bytes": 4096, "drained": false})"_json);
    EXPECT_TRUE(json["cells"][1]["link"]["round_trip_ms"]["median"].is_null());
    // With the rate unset the link keeps only its delay, and that shape must read back as written
    // too.
    report.link->mbit.reset();
    const ReportFile file(ReportJson(report));
    EXPECT_EQ(ReportJson(ReadReport(file.path)), ReportJson(report));
}

// Each cell names what ran on the display as it was set up, and whether the compositor
// changed; a cell that was not watched says nothing of it.
TEST(Report, EachCellsWindowManagerAndCompositorAreWrittenAndReadBack) {
    // One cell with a window manager, a compositor and a change; the other watched but with none
    // of the three known.
    SweepReport report = SampleReport();
    report.cells[0].path = CellPath{"Openbox", CompositorInfo{"picom", 4242}, true};
    report.cells[1].path = CellPath{std::nullopt, std::nullopt, std::nullopt};
    const auto json = nlohmann::json::parse(ReportJson(report));
    EXPECT_EQ(json["cells"][0]["window_manager"], "Openbox");
    EXPECT_EQ(json["cells"][0]["compositor"], R"({"name": "picom", "pid": 4242})"_json);
    EXPECT_EQ(json["cells"][0]["compositor_changed"], true);
    EXPECT_TRUE(json["cells"][1]["compositor"].is_null());
    EXPECT_TRUE(json["cells"][1]["compositor_changed"].is_null());
    const ReportFile file(ReportJson(report));
    const SweepReport back = ReadReport(file.path);
    EXPECT_EQ(ReportJson(back), ReportJson(report));
    // A path of all nulls still reads back as a path, apart from no path at all.
    ASSERT_TRUE(back.cells[1].path);
    EXPECT_FALSE(back.cells[1].path->compositor);
    // Unwatched: no keys, and none read back.
    report.cells[1].path.reset();
    // With no path at all, no key is written, and the cell reads back without one.
    const auto unwatched = nlohmann::json::parse(ReportJson(report));
    EXPECT_FALSE(unwatched["cells"][1].contains("compositor"));
    const ReportFile again(ReportJson(report));
    EXPECT_FALSE(ReadReport(again.path).cells[1].path);
}


// A name holding a comma, a quote or a line break is quoted as RFC 4180 says, so that it
// keeps the row's columns in their places.
TEST(Report, CsvQuotesANameThatHoldsACommaAQuoteOrALineBreak) {
    // Each case gives the name as set and the CSV field it must become: plain when nothing needs
    // quoting, else quoted, a quote doubled and a line break kept inside the quotes.
    struct Case {
        std::string name, field;
    } cases[] = {{"Client Forced", "Client Forced"},
                 {"a,b", "\"a,b\""},
                 {"say \"hi\"", "\"say \"\"hi\"\"\""},
                 {"two\nlines", "\"two\nlines\""}};
    for (const Case& c : cases) {
        SweepReport report = SampleReport();
        // A single cell with no runs leaves one data row, the first after the header.
        report.cells.resize(1);
        report.cells[0].runs.clear();
        report.cells[0].updateMode = c.name;
        const std::string csv = ReportCsv(report);
        // The header ends at the first newline. A name with a line break spans two lines, so the
        // row is taken as everything after the header, not one line.
        const std::string row = csv.substr(csv.find('\n') + 1);
        // rfind with a start of 0 asks whether the row begins with the field and the next column,
        // the display mode.
        EXPECT_EQ(row.rfind(c.field + ",Unity,", 0), 0u) << row;
    }
}

// Both values of complete are tried, as each row ends with it and with the run's number.
TEST(Report, CsvHasOneRowPerRunOfACellAndEmptyFieldsForWhatIsMissing) {
    for (const bool complete : {true, false}) {
        SweepReport report = SampleReport();
        report.complete = complete;
        const std::string csv = ReportCsv(report);
        std::vector<std::string> lines;
        size_t start = 0;
        // Split on every newline; a final newline leaves no empty entry, so the header and two
        // cell rows give three lines.
        for (size_t end; (end = csv.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(csv.substr(start, end - start));
        ASSERT_EQ(lines.size(), 3u);
        // Fields are counted by commas, which holds as long as no field of the sample holds a
        // comma itself.
        const auto fields = [](const std::string& line) {
            return std::count(line.begin(), line.end(), ',') + 1;
        };
        const auto endsWith = [](const std::string& line, const std::string& end) {
            return line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0;
        };
        // The 34 columns up to the screen's figures, the 32 of the figures added since, the 16
        // of frame timing and the 6 of the display path's names.
        for (const std::string& line : lines)
            EXPECT_EQ(fields(line), 88) << line;
        // The header's tail: the memory columns, the screen's figures, the pacing of drawn and
        // shown frames, the animation error, and last complete and run.
        EXPECT_TRUE(endsWith(lines[0], ",peak_rss_kib,measuring_kib,screen_updates_per_s,"
                                       "shown_per_s,repeated_per_s,screen_unread_per_s,"
                                       "dropped_percent,screen_interval_median_ms,"
                                       "screen_interval_p99_ms,screen_latency_median_ms,"
                                       "screen_latency_p99_ms,screen_read_per_s,drawn_average_fps,"
                                       "drawn_low_1_percent_fps,drawn_low_0_1_percent_fps,"
                                       "drawn_percentile_1_fps,drawn_percentile_0_1_fps,"
                                       "drawn_stutter_frames_percent,drawn_stutter_time_percent,"
                                       "shown_average_fps,shown_low_1_percent_fps,"
                                       "shown_low_0_1_percent_fps,shown_percentile_1_fps,"
                                       "shown_percentile_0_1_fps,shown_stutter_frames_percent,"
                                       "shown_stutter_time_percent,animation_error_median_ms,"
                                       "animation_error_p99_ms,complete,run"))
            << lines[0];
        // The screen's figures, then whether the sweep was cut short and which run of its
        // cell the row is, in every row.
        const std::string end = complete ? ",true,1" : ",false,1";
        // The first cell's values in the header's order, rates with two decimals and the later
        // figures with four.
        EXPECT_TRUE(endsWith(lines[1], ",20000,96,60.00,59.50,0.50,0.00,94.0000,16.7000,17.1000,"
                                       "9.5000,16.2000,58.00,998.5000,900.0000,850.0000,910.0000,"
                                       "860.0000,0.2500,0.5000,59.5000,50.0000,40.0000,55.0000,"
                                       "45.0000,1.0000,2.5000,0.5000,4.2500" + end))
            << lines[1];
        // The No Refresh cell has no screen, no pacing and no animation error, so each of those
        // columns is an empty field, not a zero.
        EXPECT_TRUE(endsWith(lines[2], ",20000,96,,,,,,,,,,,,,,,,,,,,,,,,,," + end)) << lines[2];
        EXPECT_EQ(lines[2].rfind("No Refresh,Unity,1000,", 0), 0u);
        // Somewhere earlier in the row at least one other unmeasured figure, its latency or
        // interval, is an empty field too.
        EXPECT_NE(lines[2].find(",,"), std::string::npos);
    }
}

// Replaces only the first match. If the text is not found the case is marked failed and the text
// returned unchanged, so a stale pattern cannot quietly test the good report instead.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The caption names the X server and the start; a report cut short adds how many cells it holds, 2
// in the sample.
TEST(Report, TheCaptionOfACutShortRunSaysSo) {
    SweepReport report = SampleReport();
    EXPECT_EQ(ReportCaption(report),
              "Tamrix Display sweep: The X.Org Foundation 12101007, 2026-12-16T10:00:00Z");
    report.complete = false;
    EXPECT_EQ(ReportCaption(report), "Tamrix Display sweep: The X.Org Foundation 12101007, "
                                     "2026-12-16T10:00:00Z (incomplete: 2 cells)");
}

// The cells of a plain table's rows, split where two blanks or more part them.
std::vector<std::vector<std::string>> TableRows(const std::string& table) {
    // Reads the plain table back into cells. A cell ends where two blanks or more begin, so a
    // single blank inside a heading such as "update mode" stays inside its cell.
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        // A line of dashes only is the rule under the headings; an empty line has no character
        // that is not a dash either, so it is skipped too.
        if (line.find_first_not_of('-') == std::string::npos)
            continue; // the rule
        std::vector<std::string> cells;
        size_t at = 0;
        while (at < line.size()) {
            // When no gap follows, npos makes substr take the rest of the line.
            const size_t gap = line.find("  ", at);
            cells.push_back(line.substr(at, gap - at));
            // The next cell starts at the first character that is not a blank. Trailing blanks
            // give npos, which is past the line's end and ends the loop.
            at = gap == std::string::npos ? line.size() : line.find_first_not_of(' ', gap);
        }
        rows.push_back(cells);
    }
    return rows;
}

// Renders a report of just this cell with every column and gives the text under one heading. It
// needs exactly a heading row and one data row, with as many cells as headings.
std::string TableCell(const CellResult& cell, const std::string& heading) {
    SweepReport report = SampleReport();
    report.cells = {cell};
    const auto rows = TableRows(ReportTable(report, TColour::Off, {kEveryColumn}));
    EXPECT_EQ(rows.size(), 2u);
    const auto column = std::find(rows[0].begin(), rows[0].end(), heading);
    // On any mismatch a failure is recorded with the table printed, and an empty string is
    // returned so the caller's comparison fails as well.
    if (rows.size() != 2 || column == rows[0].end() || rows[1].size() != rows[0].size()) {
        ADD_FAILURE() << heading << " not in\n" << ReportTable(report, TColour::Off, {kEveryColumn});
        return "";
    }
    return rows[1][size_t(column - rows[0].begin())];
}

// Removes the terminal's colour sequences, ESC [ with digits and semicolons and a final m, so a
// coloured text can be compared with a plain one.
std::string WithoutEscapes(const std::string& text) {
    static const std::regex escape("\x1b\\[[0-9;]*m");
    return std::regex_replace(text, escape, "");
}

// Each case pairs a cell with the column to read and the text expected there: a dash for an unset
// figure, 0.0 for a count of none, and "<0.1" or "<0.001" for a value above zero that would round
// to zero.
TEST(ReportTable, ADashForWhatWasNotMeasuredAndZeroForACountOfNone) {
    const CellResult drawn = SampleReport().cells[0], none = SampleReport().cells[1];
    struct Case {
        const char* what;
        CellResult cell;
        const char* heading;
        const char* shown;
    };
    // Returns a changed copy, so each case starts from its own cell and the samples stay as they
    // are.
    const auto with = [](CellResult c, const std::function<void(CellResult&)>& change) {
        change(c);
        return c;
    };
    // Memory reads are the exception: a zero there means nothing was read and shows a dash, while
    // a CPU time of exactly zero shows 0.0.
    const Case cases[] = {
        {"a count", drawn, "late", "2"},
        {"no frame drawn is a count", none, "drawn/s", "0.0"},
        {"nothing painted is a count", with(none, [](CellResult& c) { c.paintsPerS = 0; }),
         "paints/s", "0.0"},
        {"no latency without a copy", none, "lat p50", "-"},
        {"no latency without a copy", none, "lat p99", "-"},
        {"no interval below two ticks", none, "p50 ms", "-"},
        {"no interval below two ticks", none, "p99 ms", "-"},
        {"no late ticks below two ticks", none, "late", "-"},
        {"no server CPU", none, "X µs/frame", "-"},
        {"no program CPU", with(drawn, [](CellResult& c) { c.cpuProgramUs.reset(); }),
         "cpu µs/frame",
         "-"},
        {"CPU above zero but below a tenth",
         with(drawn, [](CellResult& c) { c.cpuXServerUs = 0.04; }), "X µs/frame",
         "<0.1"},
        {"a latency below a µs", with(drawn, [](CellResult& c) { c.latencyMedianMs = 0.0004; }),
         "lat p50", "<0.001"},
        {"a rate above zero but below a tenth",
         with(drawn, [](CellResult& c) { c.ticksPerS = 0.02; }), "ticks/s", "<0.1"},
        {"a true zero stays", with(drawn, [](CellResult& c) { c.cpuXServerUs = 0.0; }),
         "X µs/frame", "0.0"},
        {"memory that was not read", with(drawn, [](CellResult& c) { c.measuringKib = 0; }),
         "meas. KiB", "-"},
        {"memory that was not read", with(drawn, [](CellResult& c) { c.peakRssKib = 0; }),
         "RSS KiB", "-"},
        {"memory read", drawn, "meas. KiB", "96"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TableCell(c.cell, c.heading), c.shown) << c.what << ": " << c.heading;
}

// The mark appears only once the change flag is set: no path at all, or a compositor that did not
// change, add nothing to the update mode's cell.
TEST(ReportTable, ACellWhoseCompositorChangedIsMarked) {
    CellResult cell = SampleReport().cells[0];
    EXPECT_EQ(TableCell(cell, "update mode").find("compositor changed"), std::string::npos);
    cell.path = CellPath{std::nullopt, CompositorInfo{"picom", 1}, false};
    EXPECT_EQ(TableCell(cell, "update mode").find("compositor changed"), std::string::npos);
    // With both marks, obscured comes first, then the compositor change, each in its own
    // parentheses after the mode.
    cell.path->compositorChanged = true;
    cell.obscured = true;
    EXPECT_EQ(TableCell(cell, "update mode"), cell.updateMode + " (obscured) (compositor changed)");
}


TEST(ReportTable, HasEveryColumnOfThePagesAndColourOnlyWhenAsked) {
    SweepReport report = SampleReport();
    report.cells[0].drawnPerS = 900; // of 1000 asked: fell short
    report.cells[0].framesPerS = 998; // not every tick made a frame: frames/s is shown
    const std::string plain = ReportTable(report, TColour::Off, {kEveryColumn});
    const std::string coloured = ReportTable(report, TColour::On, {kEveryColumn});
    // Plain mode adds no escape sequence anywhere.
    EXPECT_EQ(plain.find("\x1b["), std::string::npos) << plain;
    // Colour changes no character of the text, nor its alignment.
    EXPECT_EQ(WithoutEscapes(coloured), plain);
    EXPECT_NE(coloured.find("\x1b[1mupdate mode\x1b[0m"), std::string::npos) << coloured;
    // Bold red marks the 900 drawn of 1000 asked for; yellow marks the late tick count.
    EXPECT_NE(coloured.find("\x1b[1;31m900.0\x1b[0m"), std::string::npos) << coloured;
    EXPECT_NE(coloured.find("\x1b[33m2\x1b[0m"), std::string::npos) << coloured; // late
    // No Refresh draws nothing by design: its 0.0 is not marked.
    EXPECT_EQ(coloured.find("\x1b[1;31m0.0"), std::string::npos) << coloured;
    const auto rows = TableRows(plain);
    // The heading, and one row per cell; the rule under the heading is skipped by TableRows.
    ASSERT_EQ(rows.size(), 3u);
    std::vector<std::string> headings;
    for (const ReportColumn& column : ReportColumns())
        headings.push_back(column.heading);
    // Frames per second differ from ticks in the first cell, so every column is printed and the
    // headings match ReportColumns one for one, in its order.
    EXPECT_EQ(rows[0], headings);
}

// The headings of the chosen columns, in the order chosen, for comparing against expected lists.
std::vector<std::string> HeadingsOf(const std::vector<const ReportColumn*>& columns) {
    std::vector<std::string> headings;
    for (const ReportColumn* column : columns)
        headings.push_back(column->heading);
    return headings;
}

// The cell's own columns, update mode, figure and rate, always lead. Names given add columns after
// them; no names give the default set, and kEveryColumn gives all.
TEST(ReportTable, ColumnsArePickedByTheFiguresNamesAfterTheCellsOwn) {
    std::vector<std::string> every;
    for (const ReportColumn& column : ReportColumns())
        every.push_back(column.heading);
    struct Case {
        std::vector<std::string> names, headings;
    } cases[] = {
        {{},
         {"update mode", "figure", "rate", "drawn/s", "shown/s", "1 % low", "p99 ms", "lat p50",
          "scr lat", "cpu µs/frame", "X µs/frame"}},
        {{kEveryColumn}, every},
        {{"latency_ms.p99", "late_ticks"}, {"update mode", "figure", "rate", "lat p99", "late"}},
        // Asked twice, or the cell's own asked again, a column is shown once where it stands.
        {{"rate", "late_ticks", "display_mode", "late_ticks"},
         {"update mode", "figure", "rate", "late"}},
    };
    // A name given twice, or one of the cell's own given again, adds no second column, and the
    // column keeps its own place rather than the place it was named in.
    for (const Case& c : cases)
        EXPECT_EQ(HeadingsOf(ColumnsNamed(c.names)), c.headings) << testing::PrintToString(c.names);
}

// Each list is refused: an unknown name, a heading written where a name is expected, and "all"
// mixed with other names. The one-line message must list every column's name, each followed by a
// comma, and end with "or all".
TEST(ReportTable, AnUnknownColumnIsOneLineNamingTheKnownOnes) {
    for (const std::vector<std::string>& names :
         {std::vector<std::string>{"fps"}, {"drawn_per_s", "drawn/s"}, {"all", "rate"}}) {
        try {
            ColumnsNamed(names);
            ADD_FAILURE() << "no error for " << testing::PrintToString(names);
        } catch (const ColumnError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
            EXPECT_NE(message.find("unknown column"), std::string::npos) << message;
            for (const ReportColumn& column : ReportColumns())
                EXPECT_NE(message.find(std::string(column.name) + ","), std::string::npos)
                    << column.name << " in " << message;
            EXPECT_NE(message.find("or all"), std::string::npos) << message;
        }
    }
}

TEST(ReportTable, FramesPerSecondOnlyWhereItDiffersFromTicks) {
    // Copies the sample's cells and sets the second one's frames per second, to make it differ
    // from its ticks or not.
    const auto cells = [](double otherFrames) {
        std::vector<CellResult> cells = SampleReport().cells;
        cells[1].framesPerS = otherFrames;
        return cells;
    };
    // Both sample cells have frames equal to ticks, so this value makes every row equal.
    const double same = SampleReport().cells[1].ticksPerS;
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<CellResult> cells;
        bool ticks, frames; // which of the two headings the table has
    } cases[] = {
        {"equal in every row", {kEveryColumn}, cells(same), true, false},
        {"equal as shown", {kEveryColumn}, cells(same + 0.01), true, false},
        {"one row differs", {kEveryColumn}, cells(same + 1), true, true},
        {"frames alone", {"frames_per_s"}, cells(same), false, true},
        {"frames before ticks", {"frames_per_s", "ticks_per_s"}, cells(same), true, false},
        {"no cells", {kEveryColumn}, {}, true, false},
    };
    // ColumnsShown drops frames/s when every row shows the same number as ticks/s, to one decimal:
    // a 0.01 difference prints alike and so counts as equal. Named alone frames/s stays, and with
    // no cells it is dropped.
    for (const Case& c : cases) {
        const std::vector<std::string> headings =
            HeadingsOf(ColumnsShown(ColumnsNamed(c.names), c.cells));
        const auto has = [&](const char* heading) {
            return std::find(headings.begin(), headings.end(), heading) != headings.end();
        };
        EXPECT_EQ(has("ticks/s"), c.ticks) << c.what;
        EXPECT_EQ(has("frames/s"), c.frames) << c.what;
    }
    // And the table as printed.
    SweepReport report = SampleReport();
    // The sample's frames and ticks are equal, so the table prints one column fewer than there
    // are; once a row differs it prints them all.
    EXPECT_EQ(TableRows(ReportTable(report, TColour::Off, {kEveryColumn}))[0].size(),
              ReportColumns().size() - 1);
    report.cells = cells(same + 1);
    EXPECT_EQ(TableRows(ReportTable(report, TColour::Off, {kEveryColumn}))[0].size(),
              ReportColumns().size());
}

// Rows as wide as a sweep's get: the longest mode with its marks, figures of every width
// with their runs' spread.
TEST(ReportTable, TheDefaultFitsA120ColumnTerminalWithTheRunsSpread) {
    // A cell as wide as a sweep produces: the longest mode and figure names, the obscured mark,
    // and figures growing by 111.1 per run so the three runs' spread shows as "±".
    SweepReport report = SampleReport();
    CellResult wide = report.cells[0];
    wide.updateMode = "Server Request";
    wide.displayMode = "Rollercoaster";
    wide.obscured = true;
    std::vector<CellResult> runs(3, wide);
    for (size_t i = 0; i < runs.size(); ++i) {
        CellResult& run = runs[i];
        // Run 0, 1 and 2 add 0, 111.1 and 222.2 to each figure, so the median is run 1's value and
        // the spread covers all three.
        const double d = double(i) * 111.1;
        run.drawnPerS = 888.8 + d;
        run.screen = ScreenFigures{};
        run.screen->shownPerS = 777.7 + d;
        run.screen->latencyMedianMs = 10.123 + d;
        run.intervalMs = Spread{1.001, 2.002, 100.123 + d, 200};
        run.latencyMedianMs = 10.456 + d;
        run.cpuProgramUs = 1234.5 + d;
        run.cpuXServerUs = 2345.6 + d;
    }
    // GatherRuns folds the three runs into a single cell that carries its runs, as a sweep with
    // several runs would.
    report.cells = GatherRuns(runs, 1);
    // Too wide with every default column: the last ones are left out, and said to be.
    const std::string table = ReportTable(report);
    // At least one figure is shown with its spread.
    EXPECT_NE(table.find(" ±"), std::string::npos) << table;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(TextWidth(line), kTerminalColumns) << line;
    const auto rows = TableRows(table);
    ASSERT_EQ(rows.size(), 3u) << table; // the heading, the row, the line under them
    const std::vector<std::string> defaults = HeadingsOf(ColumnsNamed({}));
    // The default columns do not fit, so fewer are shown, and those shown are the first ones of
    // the default order.
    ASSERT_LT(rows[0].size(), defaults.size()) << table;
    EXPECT_EQ(rows[0], std::vector<std::string>(defaults.begin(), defaults.begin() +
                                                                      long(rows[0].size())));
    std::string leftOut;
    for (size_t i = rows[0].size(); i < defaults.size(); ++i)
        leftOut += (leftOut.empty() ? "" : ", ") + defaults[i];
    // The last row is the note naming the columns left out, in their order and joined by commas,
    // and how to see them all.
    EXPECT_EQ(rows[2], std::vector<std::string>{"left out to fit 120 columns: " + leftOut +
                                                " (--columns=all shows every column)"});
    // Asked for, columns are shown however wide; a table that fits loses none.
    EXPECT_EQ(TableRows(ReportTable(report, TColour::Off, DefaultColumnNames()))[0], defaults);
    // The same cell with short names and a single run fits, and then no column is left out.
    report.cells[0].updateMode = "Client Forced";
    report.cells[0].obscured = false;
    report.cells[0].displayMode = "Unity";
    report.cells[0].runs.resize(1);
    EXPECT_EQ(TableRows(ReportTable(report))[0], defaults) << ReportTable(report);
}

// Each case gives whether the output is a terminal, NO_COLOR's value (null for unset) and TERM's,
// with the colour expected: only a terminal gets colour, a non-empty NO_COLOR turns it off, and so
// does TERM=dumb, while an unset TERM does not.
TEST(TerminalStyle, ColourOnlyForATerminalWithoutNoColor) {
    struct Case {
        bool terminal;
        const char* noColor;
        const char* term;
        TColour colour;
    } cases[] = {
        {true, nullptr, "xterm-256color", TColour::On},
        {true, nullptr, nullptr, TColour::On},
        {false, nullptr, "xterm", TColour::Off},
        {true, "1", "xterm", TColour::Off},
        {true, "anything", "xterm", TColour::Off},
        {false, "1", "xterm", TColour::Off},
        {true, "", "xterm", TColour::On}, // empty is unset, as no-color.org has it
        {true, nullptr, "dumb", TColour::Off},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColourFor(c.terminal, c.noColor, c.term), c.colour)
            << c.terminal << " " << (c.noColor ? c.noColor : "unset") << " "
            << (c.term ? c.term : "unset");
    // Without colour, a style adds nothing; the plain style adds nothing even with colour on.
    EXPECT_EQ(Styled("late", TStyle::Warning, TColour::Off), "late");
    EXPECT_EQ(Styled("late", TStyle::Plain, TColour::On), "late");
}

// A cell with only what the summary reads: mode, figure, rate, drawn per second and optionally the
// median latency.
CellResult SummaryCell(const std::string& mode, int rate, double drawn,
                       std::optional<double> latency = std::nullopt,
                       const std::string& figure = "Unity") {
    CellResult c;
    c.updateMode = mode;
    c.displayMode = figure;
    c.rate = rate;
    c.drawnPerS = drawn;
    c.latencyMedianMs = latency;
    return c;
}

// Each case gives a text, a width in columns and the wrapped text: a break at a blank, every line
// after the first indented by two blanks, a word longer than the width kept whole on its own line,
// existing line breaks kept.
TEST(TextTable, WrappedBreaksAtBlanksAndIndentsWhatFollows) {
    const struct {
        const char* text;
        size_t width;
        const char* wrapped;
    } cases[] = {
        {"fits as it is", 13, "fits as it is"},
        {"one two three", 8, "one two\n  three"},
        {"one  two", 3, "one\n  two"}, // blanks run together are one break
        {"a longword b", 4, "a\n  longword\n  b"},
        {"kept\nbreaks", 80, "kept\nbreaks"},
        {"µµµ µµµ", 7, "µµµ µµµ"}, // a column a character, not a byte
        {"", 10, ""},
    };
    for (const auto& k : cases)
        EXPECT_EQ(Wrapped(k.text, k.width), k.wrapped) << k.text;
}

// A rate is kept up with when drawn per second reaches 95 % of it: 95.0 of 100 is, 949.9 of 1000
// is not. No Refresh is left out. The lowest latency is taken among the cells at the highest rate.
TEST(TableSummary, TheHighestRateEveryModeKeptUpWithAndTheQuickestMode) {
    const std::string kept = "highest rate every mode kept up with: ";
    struct Case {
        const char* what;
        std::vector<CellResult> cells;
        std::string summary;
    } cases[] = {
        {"one mode falls behind at the top",
         {SummaryCell("Client Forced", 100, 100, 0.3), SummaryCell("Server Update", 100, 99, 0.5),
          SummaryCell("Client Forced", 1000, 990, 0.2),
          SummaryCell("Server Update", 1000, 600, 0.4)},
         kept + "100/s; lowest latency at 1000/s: Client Forced (0.200 ms)"},
        {"No Refresh draws nothing and is not asked to",
         {SummaryCell("No Refresh", 100, 0), SummaryCell("Client Update", 100, 100, 0.7),
          SummaryCell("No Refresh", 500, 0), SummaryCell("Client Update", 500, 480, 0.9)},
         kept + "500/s; lowest latency at 500/s: Client Update (0.900 ms)"},
        {"95 % of the rate is keeping up, less is not",
         {SummaryCell("Client Forced", 100, 95.0, 0.3),
          SummaryCell("Client Forced", 1000, 949.9, 0.1)},
         kept + "100/s; lowest latency at 1000/s: Client Forced (0.100 ms)"},
        {"no rate kept up",
         {SummaryCell("Client Forced", 10, 5, 2.0), SummaryCell("Server Request", 10, 9.6, 1.0)},
         kept + "none; lowest latency at 10/s: Server Request (1.000 ms)"},
        {"nothing drawn at the highest rate",
         {SummaryCell("Client Forced", 10, 10, 2.0), SummaryCell("Client Forced", 100, 0)},
         kept + "10/s; lowest latency at 100/s: -"},
        {"only a mode that never draws", {SummaryCell("No Refresh", 100, 0)},
         kept + "-; lowest latency at 100/s: -"},
        {"no cells", {}, kept + "-; lowest latency: -"},
        {"several figures name the figure too",
         {SummaryCell("Client Forced", 100, 100, 0.5, "Unity"),
          SummaryCell("Client Forced", 100, 100, 0.4, "Rollercoaster")},
         kept + "100/s; lowest latency at 100/s: Client Forced with Rollercoaster (0.400 ms)"},
    };
    // Each case replaces the sample's cells, so only the cells differ between the cases.
    for (const Case& c : cases) {
        SweepReport report = SampleReport();
        report.cells = c.cells;
        EXPECT_EQ(ReportSummary(report, TColour::Off), c.summary) << c.what;
        // The coloured summary, stripped of its escapes, must read the same word for word.
        EXPECT_EQ(WithoutEscapes(ReportSummary(report, TColour::On)), c.summary) << c.what;
    }
}

// The glossary is wrapped to 79 columns and must hold every column, so the help and the manual
// page explain the same set.
TEST(TableSummary, EveryColumnIsExplainedForTheHelpAndTheManualPage) {
    constexpr size_t kWidth = 79;
    const std::string glossary = ColumnGlossary(kWidth);
    std::istringstream lines(glossary);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(TextWidth(line), kWidth) << line;
    // Wrapping changes blanks and line breaks, so the meaning is looked for with all whitespace
    // removed from both texts.
    const auto squeezed = [](std::string text) {
        text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return std::isspace(c); }),
                   text.end());
        return text;
    };
    std::ifstream file(TAMRIX_SWEEP_MAN_PAGE);
    const std::string page{std::istreambuf_iterator<char>(file), {}};
    ASSERT_FALSE(page.empty()) << TAMRIX_SWEEP_MAN_PAGE;
    for (const ReportColumn& column : ReportColumns()) {
        EXPECT_NE(glossary.find("\n  " + std::string(column.heading) + "  "), std::string::npos)
            << column.heading;
        // Each heading stands on a line of its own, indented by two blanks and followed by two,
        // and its meaning follows somewhere in the glossary.
        EXPECT_NE(squeezed(glossary).find(squeezed(column.meaning)), std::string::npos)
            << column.heading;
        // The page spells "µ" as troff's \(mc.
        const std::string heading = std::regex_replace(column.heading, std::regex("µ"), "\\(mc");
        // The manual page gives each heading as a bold .B line with the heading in quotes.
        EXPECT_NE(page.find(".B \"" + heading + "\"\n"), std::string::npos) << heading;
    }
}

// Each case writes a text to a file and expects ReadReport to refuse it with a ReportError whose
// message holds both the reason and the file's path.
TEST(Report, ReadingRefusesWhatIsNotAReport) {
    const std::string good = ReportJson(SampleReport());
    // A hundred nested arrays, far past the depth of 8 the reader allows.
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    struct Case {
        std::string text, message;
    } cases[] = {{"not json {", "is not JSON"},
                 {R"({"schema": "other/2", "cells": []})", "is not a report of schema"},
                 {R"([1, 2])", "is not a report of schema"},
                 {R"({"schema": "tamrix-sweep/1"})", "program is missing"},
                 {Replaced(good, "\"rate\": 1000", "\"rate\": 1e400"), "is not JSON"},
                 {Replaced(good, "\"rate\": 1000", "\"rate\": \"fast\""),
                  "cells[0].rate is not a whole number from 1 to 1000"},
                 {Replaced(good, "\"rate\": 1000", "\"rate\": 2.5"), "cells[0].rate is not a whole"},
                 {Replaced(good, "\"rate\": 1000", "\"rate\": 4294967297"), "cells[0].rate is not a whole"},
                 {Replaced(good, "\"late_ticks\": 2", "\"late_ticks\": 1e300"),
                  "cells[0].late_ticks is not a whole"},
                 {Replaced(good, "\"drawn_per_s\": 999.0", "\"drawn_per_s\": -1"),
                  "cells[0].drawn_per_s is not a number of 0 or more"},
                 {Replaced(good, "\"p90\": 1.05", "\"p90\": null"), "cells[0].interval_ms.p90 is not a number"},
                 {Replaced(good, "\"complete\": true", "\"complete\": 1"), "complete is not true or false"},
                 {Replaced(good, "\"cells\": [", "\"cells\": {\"a\": 1}, \"x\": ["), "cells is not a list"},
                 {Replaced(good, "\"cells\": [", "\"cells\": [" + deep + ","), "nests deeper than 8"},
                 {good + std::string(kLargestReportBytes, ' '), "is larger than 32 MiB"}};
    // Each refusal is read from a fresh file, and the test fails if ReadReport returns instead of
    // throwing.
    for (const Case& c : cases) {
        const ReportFile file(c.text);
        try {
            ReadReport(file.path);
            ADD_FAILURE() << c.message;
        } catch (const ReportError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(file.path), std::string::npos) << e.what();
        }
    }
    // A path that cannot be opened is refused with the same error type.
    EXPECT_THROW(ReadReport("/nonexistent/report.json"), ReportError);
}

// The sample's cells measured kRepeatedRuns times, each judged figure of run k off its
// median by a step of a thousandth: the medians stay the sample's own, the runs have spread.
constexpr int kRepeatedRuns = 9;
SweepReport Repeated(const SweepReport& report) {
    SweepReport r = report;
    r.settings->runs = kRepeatedRuns;
    for (CellResult& cell : r.cells) {
        // Each copy's runs are cleared before it is added, so runs never hold runs of their own.
        cell.runs.clear();
        for (int k = 0; k < kRepeatedRuns; ++k) {
            CellResult run = cell;
            run.runs.clear();
            const double step = 1 + 0.001 * (k - kRepeatedRuns / 2);
            // Only the figures the comparison judges are scaled, and only where the run holds a
            // value: an unset figure stays unset.
            for (const JudgedFigureKind& kind : JudgedFigureKinds()) {
                const FigureInfo& figure = FigureNamed(kind.runFigure);
                if (const std::optional<double> v = figure.get(run))
                    figure.set(run, *v * step);
            }
            cell.runs.push_back(std::move(run));
        }
    }
    return r;
}

// Compare settings with only the gate set; the other settings keep their defaults.
CompareSettings Gating(std::vector<std::string> gate) {
    CompareSettings settings;
    settings.gate = std::move(gate);
    return settings;
}

// Both sides are one run each and alike, so every ratio with a value is 1 and no figure is flagged
// or unknown.
TEST(Compare, ARunAgainstItselfFlagsNothing) {
    const SweepReport r = SampleReport();
    const Comparison c = CompareReports(r, r);
    EXPECT_EQ(c.Flagged(), 0);
    ASSERT_EQ(c.cells.size(), 2u);
    EXPECT_EQ(*c.cells[0].Figure("drawn_per_s").ratio, 1.0);
    // The No Refresh cell drew 0 on both sides, and 0 over 0 gives no ratio.
    EXPECT_FALSE(c.cells[1].Figure("drawn_per_s").ratio); // nothing drawn in either: no ratio
    // One run a side alike in every figure: nothing moved, however few the runs.
    EXPECT_EQ(c.Unknown(), 0u);
}

// Each case worsens one figure of the first cell on the new side and gates every figure. A 10 %
// change or more is flagged and named by the case's words; 3 % stays within the threshold; a
// better figure and a screen not watched flag nothing.
TEST(Compare, FlagsEachWayACellCanGetWorse) {
    struct Case {
        const char* what;
        void (*worsen)(CellResult&);
        bool flagged;
    } cases[] = {
        {"drawn/s fell", [](CellResult& c) { *c.drawnPerS *= 0.9; }, true},
        {"drawn/s fell", [](CellResult& c) { c.drawnPerS = 0; }, true},
        {"CPU/frame rose", [](CellResult& c) { *c.cpuProgramUs *= 1.1; }, true},
        {"p99 interval rose", [](CellResult& c) { c.intervalMs->p99 *= 1.2; }, true},
        {"X server's CPU/frame rose", [](CellResult& c) { *c.cpuXServerUs *= 1.1; }, true},
        {"X server's CPU within the threshold", [](CellResult& c) { *c.cpuXServerUs *= 1.03; },
         false},
        {"within the threshold", [](CellResult& c) { *c.drawnPerS *= 0.97; }, false},
        {"shown/s fell", [](CellResult& c) { c.screen->shownPerS *= 0.9; }, true},
        {"shown/s within the threshold", [](CellResult& c) { c.screen->shownPerS *= 0.97; },
         false},
        {"latency rose", [](CellResult& c) { *c.latencyMedianMs *= 1.2; }, true},
        {"latency p99 rose", [](CellResult& c) { *c.latencyP99Ms *= 1.2; }, true},
        {"screen latency rose", [](CellResult& c) { *c.screen->latencyMedianMs *= 4; }, true},
        {"screen latency p99 rose", [](CellResult& c) { *c.screen->latencyP99Ms *= 1.2; }, true},
        {"no screen watched", [](CellResult& c) { c.screen.reset(); }, false},
        {"CPU within the threshold", [](CellResult& c) { *c.cpuProgramUs *= 1.03; }, false},
        {"p99 within the threshold", [](CellResult& c) { c.intervalMs->p99 *= 1.03; }, false},
        {"better", [](CellResult& c) { *c.cpuProgramUs *= 0.5; }, false},
    };
    for (const Case& k : cases) {
        SweepReport slower = SampleReport();
        k.worsen(slower.cells[0]);
        // Both sides have nine runs, so the change is judged against the runs' small spread.
        const Comparison c =
            CompareReports(Repeated(SampleReport()), Repeated(slower), Gating(GateWords()));
        EXPECT_EQ(c.Flagged(), k.flagged ? 1 : 0) << k.what;
        // With every figure gated, a flagged cell fails the comparison and an unflagged one does
        // not.
        EXPECT_EQ(c.Failed(), k.flagged) << k.what;
        if (k.flagged) {
            ASSERT_EQ(c.cells[0].worse.size(), 1u) << k.what;
            EXPECT_EQ(c.cells[0].worse[0], k.what);
        }
    }
}

// Program CPU and p99 interval both rise by half. By default neither is gated: the comparison
// passes, and the table still lists each with its ratio and an interval in brackets.
TEST(Compare, OnlyTheGatedFiguresFailTheOthersGiveTheirRatioAndInterval) {
    SweepReport slower = SampleReport();
    *slower.cells[0].cpuProgramUs *= 1.5;
    slower.cells[0].intervalMs->p99 *= 1.5;
    const SweepReport older = Repeated(SampleReport()), newer = Repeated(slower);
    const Comparison byDefault = CompareReports(older, newer);
    EXPECT_FALSE(byDefault.Failed());
    const ComparedFigure& cpu = byDefault.cells[0].Figure("cpu_us_per_frame.program");
    EXPECT_FALSE(cpu.gated);
    EXPECT_EQ(cpu.outcome, TOutcome::Worse);
    const std::string table = Unwrapped(ComparisonTable(byDefault, older, newer));
    EXPECT_NE(table.find("not gated: Client Forced, Unity, 1000/s: CPU/frame ×1.500 ["),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("not gated: Client Forced, Unity, 1000/s: p99 interval ×1.500 ["),
              std::string::npos)
        << table;
    // Gating only CPU fails on it alone; the p99 interval's rise is still not a reason.
    const Comparison gated = CompareReports(older, newer, Gating({"cpu"}));
    EXPECT_TRUE(gated.Failed());
    EXPECT_EQ(gated.cells[0].worse, std::vector<std::string>{"CPU/frame rose"});
}

// Drawn falls from 999.0 to 699.3, a ratio of 0.700; the server's CPU rises from 60.0 to 90.0, a
// ratio of 1.500; program CPU stays 80.0, a ratio of 1.000.
TEST(Compare, TheTableGivesEachFiguresOldAndNewValueBesideTheirRatio) {
    SweepReport slower = SampleReport();
    slower.cells[0].drawnPerS = 699.3;
    slower.cells[0].cpuXServerUs = 90;
    const SweepReport older = Repeated(SampleReport()), newer = Repeated(slower);
    const std::string table = ComparisonTable(CompareReports(older, newer, Gating(GateWords())),
                                              older, newer, TCompareWidth::Wide);
    const size_t mode = table.find("Client Forced");
    ASSERT_NE(mode, std::string::npos) << table;
    // The cell's whole row: its verdict comes first.
    const size_t row = table.rfind('\n', mode) + 1;
    // From the start of the line that names the mode to its end, the whole row of that cell.
    const std::string line = table.substr(row, table.find('\n', mode) - row);
    EXPECT_EQ(line.rfind("drawn/s fell (p ", 0), 0u) << line;
    // drawn 999.0 -> 699.3 (0.700), program CPU unchanged, the server's 60.0 -> 90.0 (1.500)
    for (const char* value : {" 999.0 ", " 699.3 ", " 0.700 ", " 80.0 ", " 1.000 ", " 60.0 ",
                              " 90.0 ", " 1.500 ", "drawn/s fell (p ", "; X server's CPU/frame rose (p "})
        EXPECT_NE(line.find(value), std::string::npos) << value << " in " << line;
    // The headings say what each figure is.
    EXPECT_NE(table.find("X µs: the X server's CPU time per frame"), std::string::npos) << table;
}

// The narrow table's lines, each within a terminal's width.
void ExpectFitsATerminal(const std::string& table) {
    std::istringstream lines(table);
    size_t count = 0;
    // Counts characters, not bytes: a UTF-8 continuation byte has 10 as its top two bits and is
    // skipped, so "µ" counts once.
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_LE(std::count_if(line.begin(), line.end(),
                                [](unsigned char c) { return (c & 0xC0) != 0x80; }),
                  ptrdiff_t(kTerminalColumns))
            << line;
    // More than ten lines, so an empty or failed table cannot pass by being short.
    EXPECT_GT(count, 10u) << table;
}

// The table's row of the cell whose update mode is given (not a line that names the cell).
std::string RowOf(const std::string& table, const std::string& mode) {
    // The mode with a blank on either side is found in the table's row. The reasons write it
    // followed by a comma, so they do not match.
    const size_t found = table.find(" " + mode + " ");
    if (found == std::string::npos)
        return "";
    const size_t row = table.rfind('\n', found) + 1;
    return table.substr(row, table.find('\n', found) - row);
}

// Every figure worse, or a cell covered and resized with ratios of 10 and 100 and more, in
// a cell of the longest names, the reports cut short and --strict: the narrow table still
// fits a terminal, its row gives the verdict in a word and each ratio, and the reasons
// follow.
TEST(Compare, TheNarrowTableFitsATerminalAndListsEachCellsReasons) {
    // Each case gives the change to the first cell, the verdict word that starts its row, ratios
    // that must appear in the row, and how its reason line begins.
    const struct Case {
        const char* what;
        void (*change)(CellResult&);
        const char* verdict;
        std::vector<const char*> ratios; // in the row
        const char* reason;              // after the cell's name
    } cases[] = {
        {"every figure worse",
         [](CellResult& c) {
             *c.drawnPerS *= 0.5;
             c.screen->shownPerS *= 0.5;
             *c.latencyMedianMs *= 3;
             *c.latencyP99Ms *= 3;
             *c.screen->latencyMedianMs *= 3;
             *c.screen->latencyP99Ms *= 3;
             *c.cpuProgramUs *= 3;
             *c.cpuXServerUs *= 3;
             c.intervalMs->p99 *= 3;
         },
         "worse ",
         {" 0.500 ", " 3.000"},
         "drawn/s fell (p "},
        {"covered, resized, ratios past 10 and 100",
         [](CellResult& c) {
             c.obscured = true;
             c.resized = true;
             *c.cpuProgramUs *= 12.345;
             *c.cpuXServerUs *= 123.45;
             c.intervalMs->p99 *= 1500;
         },
         "unknown ",
         {" 12.35 ", " 123.5 ", " 1500"},
         "unknown: drawn/s, shown/s, latency"},
    };
    // Both sides get the longest names at 1000/s, a link, and are marked incomplete; the new side
    // has another link and one cell fewer, so every warning and note is printed at once.
    for (const Case& k : cases) {
        SweepReport changed = SampleReport();
        k.change(changed.cells[0]);
        SweepReport older = Repeated(SampleReport()), newer = Repeated(changed);
        for (SweepReport* r : {&older, &newer}) {
            r->link = LinkSettings{10, 10};
            r->cells[0].updateMode = "Server Request";
            r->cells[0].displayMode = "Rollercoaster";
            r->cells[0].rate = 1000;
            r->complete = false;
        }
        newer.link = LinkSettings{20, 5};
        // The sample's No Refresh cell is dropped from the new side, leaving one cell only in the
        // old report.
        newer.cells.pop_back(); // only in the old report
        CompareSettings settings = Gating({"drawn", "shown", "latency"});
        settings.strict = true;
        // The first case gates every figure, so each worse figure is a reason; the second gates
        // only drawn, shown and latency, whose frame figures are unknown.
        if (std::string_view(k.what) == "every figure worse")
            settings.gate = GateWords();
        const Comparison c = CompareReports(older, newer, settings);
        const std::string table = ComparisonTable(c, older, newer);
        SCOPED_TRACE(k.what);
        ExpectFitsATerminal(table);
        const std::string line = RowOf(table, "Server Request");
        EXPECT_EQ(line.rfind(k.verdict, 0), 0u) << line;
        // Ratios of 12.345, 123.45 and 1500 print as 12.35, 123.5 and 1500: the decimals shrink as
        // the ratio grows. A blank is added at the line's end so a ratio in the last column still
        // matches.
        for (const char* ratio : k.ratios)
            EXPECT_NE((line + " ").find(ratio), std::string::npos) << ratio << " in " << line;
        const std::string reasons = Unwrapped(table);
        EXPECT_NE(reasons.find("\nServer Request, Rollercoaster, 1000/s: " + std::string(k.reason)),
                  std::string::npos)
            << table;
        EXPECT_NE(reasons.find("warning: the reports were made with other links to the X server"),
                  std::string::npos)
            << table;
        EXPECT_NE(reasons.find("the old report incomplete, the new report incomplete, 1 only in "
                               "the old report"),
                  std::string::npos)
            << table;
        // The wide table is the one that gives the values themselves.
        EXPECT_EQ(table.find("drawn old"), std::string::npos) << table;
        EXPECT_NE(ComparisonTable(c, older, newer, TCompareWidth::Wide).find("drawn old"),
                  std::string::npos);
    }
}

// A covered cell's frames measured the cover: they are unknown, never the same, and with
// --strict the comparison fails on them alone.
TEST(Compare, AnObscuredCellsDrawnAndShownFramesAreUnknown) {
    // Drawn and shown halve and CPU doubles, with the cell covered on the new side.
    SweepReport covered = SampleReport();
    covered.cells[0].obscured = true;
    *covered.cells[0].drawnPerS *= 0.5;
    covered.cells[0].screen->shownPerS *= 0.5;
    *covered.cells[0].cpuProgramUs *= 2;
    const SweepReport older = Repeated(SampleReport()), newer = Repeated(covered);
    // With every figure gated only CPU is a reason: the covered cell's drawn and shown have no
    // ratio and are unknown, not worse.
    const Comparison all = CompareReports(older, newer, Gating(GateWords()));
    ASSERT_EQ(all.Flagged(), 1);
    EXPECT_EQ(all.cells[0].worse, std::vector<std::string>{"CPU/frame rose"});
    for (const char* frames : {"drawn_per_s", "screen.shown_per_s"}) {
        EXPECT_FALSE(all.cells[0].Figure(frames).ratio) << frames;
        EXPECT_EQ(all.cells[0].Figure(frames).outcome, TOutcome::Unknown) << frames;
    }
    // By default the two unknown figures neither flag the cell nor fail the comparison; they are
    // counted and explained in the table.
    const Comparison byDefault = CompareReports(older, newer);
    EXPECT_EQ(byDefault.Flagged(), 0);
    EXPECT_EQ(byDefault.Unknown(), 2u);
    EXPECT_FALSE(byDefault.Failed());
    const std::string table = Unwrapped(ComparisonTable(byDefault, older, newer));
    EXPECT_NE(table.find("unknown: drawn/s, shown/s; obscured"), std::string::npos) << table;
    EXPECT_NE(table.find("unknown: Client Forced, Unity, 1000/s: drawn/s no ratio: the cell was "
                         "covered on a side"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("gated figures: 0 worse, 2 unknown"), std::string::npos) << table;
    // --strict alone fails on the unknown figures.
    CompareSettings strict;
    strict.strict = true;
    EXPECT_TRUE(CompareReports(older, newer, strict).Failed());
}

// Measured at another frame size in one run: drawn, shown and the screen's latency have
// no ratio, however much they moved; the CPU is still compared.
TEST(Compare, AResizedCellsFrameSizedFiguresAreNotCompared) {
    // The new side was resized. Drawn, shown and the screen's latency change, and CPU doubles.
    SweepReport resized = SampleReport();
    resized.cells[0].resized = true;
    *resized.cells[0].drawnPerS *= 0.5;
    resized.cells[0].screen->shownPerS *= 0.5;
    *resized.cells[0].screen->latencyMedianMs *= 3;
    *resized.cells[0].cpuProgramUs *= 2;
    const SweepReport older = Repeated(SampleReport()), newer = Repeated(resized);
    // Only CPU is a reason; the three frame-sized figures have no ratio, and the cell is marked
    // resized.
    const Comparison c = CompareReports(older, newer, Gating(GateWords()));
    ASSERT_EQ(c.Flagged(), 1);
    EXPECT_EQ(c.cells[0].worse, std::vector<std::string>{"CPU/frame rose"});
    EXPECT_TRUE(c.cells[0].resized);
    for (const char* frameSized : {"drawn_per_s", "screen.shown_per_s", "screen.latency_ms.median"}) {
        EXPECT_FALSE(c.cells[0].Figure(frameSized).ratio) << frameSized;
        EXPECT_EQ(c.cells[0].Figure(frameSized).outcome, TOutcome::Unknown) << frameSized;
    }
    EXPECT_TRUE(c.cells[0].Figure("cpu_us_per_frame.program").ratio);
    const std::string table = Unwrapped(ComparisonTable(c, older, newer));
    EXPECT_NE(table.find("unknown: drawn/s, shown/s"), std::string::npos) << table;
    EXPECT_NE(table.find("; resized"), std::string::npos) << table;
    EXPECT_NE(table.find("the window was resized on a side"), std::string::npos) << table;
}

// A report of the first schema has no screen object. It must still be read and compared with one
// of the second.
TEST(Compare, ReadsAReportOfTheFirstSchemaAgainstOneOfTheSecond) {
    // The first schema's report: no screen, no obscured mark.
    nlohmann::ordered_json first = nlohmann::ordered_json::parse(ReportJson(SampleReport()));
    // ordered_json keeps the keys in the order written, so the dump matches the report's own
    // layout apart from the removed screen.
    first["schema"] = "tamrix-sweep/1";
    for (auto& cell : first["cells"])
        cell.erase("screen");
    const ReportFile older(first.dump(2)), newer(ReportJson(SampleReport()));
    const SweepReport o = ReadReport(older.path), n = ReadReport(newer.path);
    EXPECT_FALSE(o.cells[0].screen);
    ASSERT_TRUE(n.cells[0].screen);
    EXPECT_EQ(n.cells[0].screen->shownPerS, 59.5);
    // Drawn is on both sides and alike, a ratio of 1.0; shown exists only on the new side.
    const Comparison c = CompareReports(o, n);
    EXPECT_EQ(c.Flagged(), 0);
    EXPECT_EQ(*c.cells[0].Figure("drawn_per_s").ratio, 1.0);
    const ComparedFigure& shown = c.cells[0].Figure("screen.shown_per_s");
    EXPECT_FALSE(shown.older);
    EXPECT_EQ(*shown.newer, 59.5);
    EXPECT_FALSE(shown.ratio);
    // Measured by one side only: not the same.
    EXPECT_EQ(shown.outcome, TOutcome::Unknown);
    EXPECT_EQ(shown.why, "measured by the new report only");
}

// Cells are paired by mode, figure and rate. Changing the second cell's rate leaves it without a
// partner on either side, and each side lists its own.
TEST(Compare, CellsWithoutAPartnerAreListed) {
    SweepReport other = SampleReport();
    other.cells[1].rate = 500;
    const Comparison c = CompareReports(SampleReport(), other);
    EXPECT_EQ(c.cells.size(), 1u);
    EXPECT_EQ(c.onlyInOld, std::vector<std::string>{"No Refresh, Unity, 1000/s"});
    EXPECT_EQ(c.onlyInNew, std::vector<std::string>{"No Refresh, Unity, 500/s"});
}

// Each case changes one side or both and gives whether the comparison fails and a line the table
// must hold. An incomplete side, or a cell missing from the new side, fails; a cell only in the
// new side and different settings do not.
TEST(Compare, ACutShortOrMissingSideFailsAndOtherSettingsWarn) {
    struct Case {
        const char* what;
        void (*change)(SweepReport& older, SweepReport& newer);
        bool failed;
        std::string line; // in the table
    } cases[] = {
        {"the same", [](SweepReport&, SweepReport&) {}, false, "0 of 2 cells flagged"},
        {"new cut short", [](SweepReport&, SweepReport& n) { n.complete = false; }, true,
         "flagged: the new report is incomplete"},
        {"new measured nothing",
         [](SweepReport&, SweepReport& n) {
             n.complete = false;
             n.cells.clear();
         },
         true, "flagged: only in the old report: Client Forced, Unity, 1000/s"},
        {"old cut short", [](SweepReport& o, SweepReport&) { o.complete = false; }, true,
         "flagged: the old report is incomplete"},
        {"a cell gone", [](SweepReport&, SweepReport& n) { n.cells.pop_back(); }, true,
         "flagged: only in the old report: No Refresh, Unity, 1000/s"},
        {"a cell more", [](SweepReport& o, SweepReport&) { o.cells.pop_back(); }, false,
         "only in the new report: No Refresh"},
        {"other seconds", [](SweepReport&, SweepReport& n) { n.settings->seconds = 1; }, false,
         "warning: the reports were made with other seconds per cell: 5 (old), 1 (new)"},
        {"other warm-up", [](SweepReport& o, SweepReport&) { o.settings->warmup = 0.5; }, false,
         "warning: the reports were made with other warm-ups: 0.5 (old), 1 (new)"},
        {"other policy", [](SweepReport&, SweepReport& n) { n.policy = "Fast"; }, false,
         "warning: the reports were made with other policies: Slow (old), Fast (new)"},
        {"other frame", [](SweepReport&, SweepReport& n) { n.settings->frameWidth = 400; }, false,
         "warning: the reports were made with other frame sizes: 469x292 (old), 400x292 (new)"},
        {"over a link", [](SweepReport&, SweepReport& n) { n.link = LinkSettings{10, 10}; }, false,
         "warning: the reports were made with other links to the X server: direct (old), 10 ms "
         "each way, 10 Mbit/s (new)"},
    };
    for (const Case& k : cases) {
        SweepReport older = Repeated(SampleReport()), newer = Repeated(SampleReport());
        k.change(older, newer);
        const Comparison c = CompareReports(older, newer);
        EXPECT_EQ(c.Failed(), k.failed) << k.what;
        const std::string table = Unwrapped(ComparisonTable(c, older, newer));
        EXPECT_NE(table.find(k.line), std::string::npos) << k.what << ":\n" << table;
        // The table holds a warning exactly when the case's expected line is one.
        EXPECT_EQ(table.find("warning") != std::string::npos, k.line.rfind("warning", 0) == 0)
            << k.what << ":\n" << table;
    }
}

// The update modes, display modes and policies the options are checked against, in the order
// --list prints them.
const WindowLists kLists{{"Server Request", "Server Update", "Client Update", "Client Forced", "No Refresh"},
                         {"Unity", "Fishtail", "Process Only"},
                         {"Slow", "Fast", "Off"}};

// Builds an argv as main gets it: the program's name first and a null after the last argument. The
// pointers point into args, which lives until the call returns.
SweepOptions Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "tamrix-sweep");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return ParseSweepOptions(int(args.size()), argv.data(), kLists);
}

// With no arguments: every update mode, five rates, Unity, the Slow policy, 5 s a cell, 1 s of
// warm-up and one run.
TEST(Options, DefaultsAndNamesInAnyCase) {
    const SweepOptions defaults = Parse({});
    EXPECT_EQ(defaults.modes, kLists.updateModes);
    EXPECT_EQ(defaults.rates, (std::vector<int>{1, 10, 100, 500, 1000}));
    EXPECT_EQ(defaults.displayModes, std::vector<std::string>{"Unity"});
    EXPECT_EQ(defaults.policy, "Slow");
    EXPECT_EQ(defaults.seconds, 5);
    EXPECT_EQ(defaults.warmup, 1);
    EXPECT_EQ(defaults.runs, 1);
    EXPECT_EQ(Parse({"--runs=100"}).runs, 100);
    // Names match in any case and are stored in the lists' own spelling, and "all" picks the whole
    // list.
    const SweepOptions o = Parse({"--modes=client forced, NO REFRESH", "--rates=3,1000",
                                  "--figures=process only", "--policy=off", "--seconds=0.5",
                                  "--warmup=0"});
    EXPECT_EQ(o.modes, (std::vector<std::string>{"Client Forced", "No Refresh"}));
    EXPECT_EQ(o.rates, (std::vector<int>{3, 1000}));
    EXPECT_EQ(o.displayModes, std::vector<std::string>{"Process Only"});
    EXPECT_EQ(o.policy, "Off");
    EXPECT_EQ(o.seconds, 0.5);
    EXPECT_EQ(Parse({"--modes=all"}).modes, kLists.updateModes);
    // The bounds themselves are in.
    const SweepOptions bounds = Parse({"--seconds=0.1", "--warmup=3600"});
    EXPECT_EQ(bounds.seconds, 0.1);
    EXPECT_EQ(bounds.warmup, 3600);
    EXPECT_EQ(Parse({"--seconds=3600"}).seconds, 3600);
    EXPECT_FALSE(defaults.version);
    EXPECT_TRUE(Parse({"--version"}).version);
    EXPECT_FALSE(defaults.list);
    EXPECT_TRUE(Parse({"--list"}).list);
    // Hyphens for blanks, no quotes needed; the lists' own spelling is kept.
    const SweepOptions hyphens = Parse({"--modes=client-forced,SERVER-REQUEST",
                                        "--figures=fishtail,Process-Only", "--policy=fast"});
    EXPECT_EQ(hyphens.modes, (std::vector<std::string>{"Client Forced", "Server Request"}));
    EXPECT_EQ(hyphens.displayModes, (std::vector<std::string>{"Fishtail", "Process Only"}));
    EXPECT_EQ(hyphens.policy, "Fast");
    // --display-modes is the name, --figures the name it had; one of them at a time.
    for (const char* option : {"--display-modes", "--figures"})
        EXPECT_EQ(Parse({std::string(option) + "=fishtail,unity"}).displayModes,
                  (std::vector<std::string>{"Fishtail", "Unity"}))
            << option;
    EXPECT_EQ(Parse({"--display-modes=all"}).displayModes, kLists.displayModes);
    // Both names of the same option at once are refused.
    EXPECT_THROW(Parse({"--display-modes=unity", "--figures=fishtail"}), UsageError);
}

// Every name --list prints, typed as its short name, chooses its entry.
TEST(Options, TheListsShortNamesChooseTheirEntries) {
    // One list of --list: its option, its heading, its entries, and how to read back the entry the
    // option chose.
    struct List {
        std::string option, heading;
        const std::vector<std::string>& entries;
        std::function<std::string(const SweepOptions&)> chosen;
    } lists[] = {
        {"modes", "update modes", kLists.updateModes, [](auto& o) { return o.modes.at(0); }},
        {"display-modes", "display modes", kLists.displayModes,
         [](auto& o) { return o.displayModes.at(0); }},
        {"policy", "policies", kLists.policies, [](auto& o) { return o.policy; }}};
    const std::string text = ListsText(kLists);
    for (const List& list : lists) {
        EXPECT_NE(text.find(list.heading + " (--" + list.option + "):\n"), std::string::npos)
            << text;
        for (const std::string& entry : list.entries) {
            // A short name holds no blank, so it can be typed without quotes.
            const std::string shortName = ShortName(entry);
            EXPECT_EQ(shortName.find(' '), std::string::npos) << shortName;
            const size_t start = text.find("\n  " + entry + " ");
            ASSERT_NE(start, std::string::npos) << entry << " not listed:\n" << text;
            // The listed line of this entry, without its leading newline.
            const std::string line = text.substr(start + 1, text.find('\n', start + 1) - start - 1);
            EXPECT_TRUE(line.ends_with(" " + shortName)) << line;
            // The line must end with the short name, and giving that name to the option must
            // choose this very entry.
            EXPECT_EQ(list.chosen(Parse({"--" + list.option + "=" + shortName})), entry) << line;
        }
    }
}

// The least number of letters to put in, take out or change, the Levenshtein distance: "comapre"
// needs two changes, as swapping two letters counts as two.
TEST(EditDistance, CountsLettersPutInTakenOutOrChanged) {
    struct Case {
        std::string from, to;
        size_t distance;
    } cases[] = {{"compare", "compare", 0}, {"compre", "compare", 1}, {"comapre", "compare", 2},
                 {"server", "servers", 1},  {"srvers", "servers", 1}, {"stray", "servers", 5},
                 {"", "servers", 7},        {"compare", "", 7},       {"kitten", "sitting", 3}};
    // The distance is the same in either direction.
    for (const Case& c : cases) {
        EXPECT_EQ(EditDistance(c.from, c.to), c.distance) << c.from << " -> " << c.to;
        EXPECT_EQ(EditDistance(c.to, c.from), c.distance) << c.to << " -> " << c.from;
    }
}

// Each case gives arguments that must be refused with a UsageError whose message holds the given
// text, often the option or the value in quotes.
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
                 {{"--seconds=0.09"}, "from 0.1 to 3600"},
                 {{"--seconds=1e-9"}, "--seconds"},
                 {{"--seconds=3600.5"}, "--seconds"},
                 {{"--seconds=4294967.3"}, "--seconds"},
                 {{"--seconds=1e15"}, "--seconds"},
                 {{"--seconds=2.5e15"}, "--seconds"},
                 {{"--warmup=-1"}, "--warmup"},
                 {{"--warmup=3601"}, "from 0 to 3600"},
                 {{"--link=-5"}, "--link: \"-5\" is not a delay"},
                 {{"--link=abc"}, "--link: \"abc\""},
                 {{"--link=1e9"}, "--link: \"1e9\""},
                 {{"--link=60001"}, "from 0 to 60000 ms"},
                 {{"--link=10,0"}, "--link: \"0\" is not a rate"},
                 {{"--link=10,1e9"}, "--link: \"1e9\" is not a rate"},
                 {{"--plot=out.pdf"}, "\"out.pdf\""},
                 {{"--frobnicate"}, "--frobnicate"},
                 {{"--frobnicate"}, "see tamrix-sweep --help"},
                 {{"stray"}, "\"stray\""},
                 {{"stray"}, "unexpected argument"},
                 {{"compre"}, "unknown command \"compre\": did you mean \"compare\"?"},
                 {{"comapre"}, "did you mean \"compare\"?"},
                 {{"server"}, "did you mean \"servers\"?"},
                 {{"--rates=10", "compare"}, "\"compare\" comes first"},
                 {{"--modes=client--forced"}, "\"client--forced\""},
                 {{"--figures=process_only"}, "\"process_only\""},
                 {{"--xvfb", "--display=:3"}, "--xvfb"},
                 {{"--markdown=-"}, "--markdown cannot go to standard output"},
                 {{"--html=-"}, "--html cannot go to standard output"},
                 {{"--runs=0"}, "--runs: \"0\" is not a whole number of runs from 1 to 100"},
                 {{"--runs=101"}, "\"101\""},
                 {{"--runs=2.5"}, "\"2.5\""},
                 {{"--runs=-1"}, "\"-1\""},
                 {{"--runs="}, "--runs"},
                 {{"--runs=five"}, "\"five\""},
                 // A cell named twice, in any spelling, would be measured twice.
                 {{"--modes=no-refresh,No-Refresh"}, "--modes names \"No Refresh\" more than once"},
                 {{"--figures=unity,Unity"}, "--figures names \"Unity\" more than once"},
                 {{"--rates=100,10,100"}, "--rates names 100 more than once"},
                 // Two outputs that lead to one file would each replace the other's report.
                 {{"--json=x", "--csv=x"}, "--json and --csv name the same file \"x\""},
                 {{"--json=x", "--html=./x"}, "--json and --html name the same file"},
                 {{"--csv=out.md", "--markdown=out.md"}, "--csv and --markdown name the same file"},
                 {{"--json=-", "--csv=-"}, "--json and --csv cannot both go to standard output"},
                 {{"--json=-", "--csv=/dev/stdout"}, "cannot both go to standard output"},
                 {{"--json=/dev/fd/1", "--csv=/dev/stdout"}, "cannot both go to standard output"}};
    for (const Case& c : cases) {
        try {
            Parse(c.args);
            ADD_FAILURE() << c.args[0];
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
            // Every usage error is one line.
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
        }
    }
}

// Prepends the program, the compare command and two report names, so each case gives only the
// options.
CompareOptions ParseCompare(std::vector<std::string> args) {
    args.insert(args.begin(), {"tamrix-sweep", "compare", "old.json", "new.json"});
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return ParseCompareOptions(int(args.size()), argv.data());
}

// A threshold below zero in a case marks text that must be refused; anything else must be accepted
// as exactly that value. The default is 5.
TEST(Options, ThresholdsOfZeroOrMoreOnly) {
    EXPECT_EQ(ParseCompare({}).threshold, 5);
    struct Case {
        std::string text;
        double accepted; // < 0: refused
    } cases[] = {{"0", 0}, {"12.5", 12.5}, {"-1", -1}, {"5%", -1}, {"", -1}, {"inf", -1}};
    for (const Case& c : cases) {
        try {
            EXPECT_EQ(ParseCompare({"--threshold=" + c.text}).threshold, c.accepted) << c.text;
            // Reached only when the parse did not throw, so a case meant to be refused fails here.
            EXPECT_GE(c.accepted, 0) << c.text << " was accepted";
        } catch (const UsageError& e) {
            EXPECT_LT(c.accepted, 0) << c.text << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("--threshold"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(ParseCompare({"--frobnicate"}), UsageError);
}

// Reports made apart say their load may differ, and by how much it did; the two sides of
// one ab say they were interleaved.
TEST(Compare, SaysWhetherTheRunsWereMadeApartOrInTurns) {
    // Load averages at the start of 1.5 and 4 give a difference of 2.50.
    SweepReport older = SampleReport(), newer = SampleReport();
    older.machine.loadStart = LoadAverage{1.5, 1, 1};
    newer.machine.loadStart = LoadAverage{4, 1, 1};
    const std::string apart =
        Unwrapped(ComparisonTable(CompareReports(older, newer), older, newer));
    EXPECT_NE(apart.find("runs made at different times can differ by the machine's load"),
              std::string::npos)
        << apart;
    EXPECT_NE(apart.find("1.50 as the old began, 4.00 as the new began, 2.50 apart"),
              std::string::npos)
        << apart;
    // Both sides of one invocation share an id: the table says they were interleaved and drops the
    // note about different times.
    older.interleaved = SweepReport::Interleaved{"t/1", "A"};
    newer.interleaved = SweepReport::Interleaved{"t/1", "B"};
    const std::string turns =
        Unwrapped(ComparisonTable(CompareReports(older, newer), older, newer));
    EXPECT_NE(turns.find("measured interleaved, turn by turn, in one invocation (t/1)"),
              std::string::npos)
        << turns;
    EXPECT_EQ(turns.find("different times"), std::string::npos) << turns;
    newer.interleaved->id = "t/2"; // sides of two invocations
    const std::string two = Unwrapped(ComparisonTable(CompareReports(older, newer), older, newer));
    EXPECT_NE(two.find("different times"), std::string::npos) << two;
}

// A report whose cell gives a median that none of its runs holds (written by hand) is
// compared without a test of that figure, and says so.
TEST(Compare, AMedianWithoutRunsIsUnknown) {
    // The new side's cell keeps its p99 latency while none of its runs holds one.
    const SweepReport older = Repeated(SampleReport());
    SweepReport newer = older;
    // With no run holding the figure, there is nothing to test it against, so it is unknown, and
    // unknown alone does not fail without --strict.
    for (CellResult& run : newer.cells[0].runs)
        run.latencyP99Ms.reset();
    const Comparison c = CompareReports(older, newer);
    const ComparedFigure& f = c.cells[0].Figure("latency_ms.p99");
    EXPECT_EQ(f.outcome, TOutcome::Unknown);
    EXPECT_EQ(f.why, "no run of the new report holds it");
    EXPECT_FALSE(c.Failed());
}

TEST(Options, GateNamesTheFiguresThatFailAndStrictTheUnknown) {
    EXPECT_TRUE(ParseCompare({}).gate.empty()); // compare's default
    EXPECT_FALSE(ParseCompare({}).strict);
    EXPECT_TRUE(ParseCompare({"--strict"}).strict);
    // Gate words are taken in lower case, with blanks trimmed and a repeat dropped, keeping the
    // order first given.
    EXPECT_EQ(ParseCompare({"--gate=Drawn, latency,x-cpu,drawn"}).gate,
              (std::vector<std::string>{"drawn", "latency", "x-cpu"}));
    for (const char* bad : {"--gate=drawn,fps", "--gate=", "--gate=drawn,,shown"})
        try {
            ParseCompare({bad});
            ADD_FAILURE() << bad;
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find("--gate"), std::string::npos) << e.what();
        }
}

using Folder = TempFolder;

// The whole file as a string; a file that cannot be opened gives an empty one.
std::string Contents(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// WriteWhole takes either the text or a function that writes a file it is given. The old file must
// survive a failed write, with no temporary left beside it.
TEST(WholeFile, WritesWholeOrLeavesNothing) {
    const Folder folder;
    const std::string path = folder / "out.txt";
    WriteWhole(path, std::string("first"));
    // A function that throws is a failed write: its error comes out, and the old contents stay.
    EXPECT_THROW(WriteWhole(path, [](const std::string&) { throw std::runtime_error("broke"); }),
                 std::runtime_error);
    EXPECT_EQ(Contents(path), "first"); // the failed write left the old file and no temporary
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"out.txt"});
    // A write cut short (here by a limit on the file's size) keeps the old file too.
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit small{4096, limit.rlim_max};
    // Past RLIMIT_FSIZE the kernel sends SIGXFSZ, which would end the process. Ignored, the write
    // fails with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(WriteWhole(path, std::string(100000, 'x')), std::runtime_error);
    // The limit and the handler are put back before checking, so the checks and later tests can
    // write freely.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(Contents(path), "first");
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"out.txt"});
    // A file in a folder that does not exist, and a folder itself, cannot be written.
    EXPECT_THROW(CheckWritable(folder / "missing/out.txt"), std::runtime_error);
    EXPECT_THROW(CheckWritable(folder.path), std::runtime_error);
    // A node that is neither a file, a FIFO nor a device: a socket.
    const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A Unix socket path is short, so snprintf cuts it to the buffer's size instead of running
    // past it.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (folder / "socket").c_str());
    ASSERT_EQ(bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A bound socket exists as a node that is neither a file, a FIFO nor a device, and is refused.
    EXPECT_THROW(CheckWritable(folder / "socket"), std::runtime_error);
    close(socketFd);
}

// Each kind of target keeps its kind: a link stays a link and the file it points at gets
// the report, a FIFO's reader and a device get the bytes, "-" is standard output.
// A FIFO that nobody opens for reading would hold the end of a run for ever.
TEST(WholeFile, AFifoThatNobodyReadsIsAFailedWriteNotAHang) {
    // Opening a FIFO to write blocks until a reader opens it, so WriteWhole must fail with a
    // message, not wait.
    const Folder folder;
    const std::string fifo = folder / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    try {
        WriteWhole(fifo, std::string("report"));
        ADD_FAILURE() << "written, with no reader";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("nothing reads it"), std::string::npos) << e.what();
    }
    // The failed write leaves the FIFO a FIFO, not replaced by a file.
    struct stat info {};
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Each kind of target is written with both writers. Afterwards the name must be of the same kind,
// the report must reach where that kind leads, and no temporary may remain.
TEST(WholeFile, KeepsWhatItsNamePointsAt) {
    enum class TRead { File, Fifo, Nothing, Output };
    struct Case {
        const char* what;
        const char* name; // in the folder, or "-"
        void (*make)(const Folder&);
        mode_t kind; // of the name itself, after the write
        TRead read;  // where the report is read back: "out" in the folder, the FIFO, ...
    };
    const Case cases[] = {
        {"a file", "out", [](const Folder& f) { std::ofstream(f / "out") << "old, and longer"; },
         S_IFREG, TRead::File},
        {"a new file", "out", [](const Folder&) {}, S_IFREG, TRead::File},
        {"a link", "link",
         [](const Folder& f) {
             std::ofstream(f / "out") << "old";
             EXPECT_EQ(symlink("out", (f / "link").c_str()), 0);
         },
         S_IFLNK, TRead::File},
        {"a link to a link to no file yet", "link",
         [](const Folder& f) {
             EXPECT_EQ(symlink("middle", (f / "link").c_str()), 0);
             EXPECT_EQ(symlink((f / "out").c_str(), (f / "middle").c_str()), 0);
         },
         S_IFLNK, TRead::File},
        {"a FIFO with a reader", "fifo",
         [](const Folder& f) { EXPECT_EQ(mkfifo((f / "fifo").c_str(), 0600), 0); }, S_IFIFO,
         TRead::Fifo},
        {"a device node", "null",
         [](const Folder& f) {
             // Where nodes cannot be made, the system's own: it must survive too.
             if (mknod((f / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                 EXPECT_EQ(symlink("/dev/null", (f / "null").c_str()), 0);
             }
         },
         S_IFCHR, TRead::Nothing},
        {"standard output", "-", [](const Folder&) {}, 0, TRead::Output},
    };
    using Write = void (*)(const std::string&);
    // The text form and the form in which a function fills the temporary file it is given.
    const std::pair<const char*, Write> writers[] = {
        {"text", [](const std::string& path) { WriteWhole(path, std::string("report")); }},
        {"a file of its own", [](const std::string& path) {
             WriteWhole(path, [](const std::string& temporary) { std::ofstream(temporary) << "report"; });
         }}};
    for (const Case& c : cases)
        for (const auto& [how, write] : writers) {
            const Folder folder;
            c.make(folder);
            // "-" is passed as it stands, meaning standard output; every other name lies in the
            // fresh folder.
            const std::string path = c.name == std::string("-") ? "-" : folder / c.name;
            EXPECT_NO_THROW(CheckWritable(path)) << c.what;
            // Only a regular file, reached directly or through links, is rewritable; a FIFO, a
            // device and standard output are not.
            const bool rewritable = Rewritable(path);
            EXPECT_EQ(rewritable, c.read == TRead::File) << c.what;
            std::string got;
            std::thread reader;
            // A FIFO's reader is started before the write, so the write finds it open.
            if (c.read == TRead::Fifo)
                reader = std::thread([&] { got = Contents(path); });
            // Standard output is saved and, for "-", pointed at a file in the folder; stdio's
            // buffer is flushed first so nothing earlier lands in that file.
            const int output = dup(STDOUT_FILENO);
            if (c.read == TRead::Output) {
                std::fflush(stdout);
                const int file = open((folder / "stdout").c_str(), O_WRONLY | O_CREAT, 0600);
                dup2(file, STDOUT_FILENO);
                close(file);
            }
            std::string error;
            try {
                write(path);
            } catch (const std::exception& e) {
                error = e.what();
            }
            // Flushed again and restored before any check, so the test's own output goes back to
            // the terminal.
            std::fflush(stdout);
            dup2(output, STDOUT_FILENO);
            close(output);
            // The reader returns once the writer closes the FIFO.
            if (reader.joinable())
                reader.join();
            EXPECT_EQ(error, "") << c.what << ", " << how;
            if (c.read == TRead::File)
                got = Contents(folder / "out");
            else if (c.read == TRead::Output)
                got = Contents(folder / "stdout");
            if (c.read != TRead::Nothing) {
                EXPECT_EQ(got, "report") << c.what << ", " << how;
            }
            struct stat info {};
            if (c.kind) {
                ASSERT_EQ(lstat(path.c_str(), &info), 0) << c.what;
                EXPECT_EQ(info.st_mode & S_IFMT, c.kind) << c.what << ", " << how;
                // A link must still be a link and now lead to a regular file holding the report.
                if (S_ISLNK(info.st_mode) && stat(path.c_str(), &info) == 0) {
                    EXPECT_TRUE(S_ISREG(info.st_mode)) << c.what;
                }
                // The device case must not have replaced the system's /dev/null, which the
                // fallback links to.
                if (c.kind == S_IFCHR) {
                    EXPECT_EQ(stat("/dev/null", &info) == 0 && S_ISCHR(info.st_mode), true);
                }
            }
            // Nothing else was left in the folder: no temporary, no stray copy.
            for (const std::string& name : folder.Files())
                EXPECT_NE(name.rfind(".tamrix", 0), 0u) << c.what << ", " << how << ": " << name;
        }
}

} // namespace

namespace {

// /dev/stdout and its kin name the descriptor the shell set up: a pipe gets the report,
// and a file opened to append to (>>) keeps what it held, the same file, not a new one.
TEST(WholeFile, ANameOfStandardOutputIsWrittenIntoWhatItIs) {
    // Each of the three names of standard output, with standard output first pointed at a pipe or
    // at a file opened for appending, as the shell's > and >> would set it.
    enum class TKind { AppendedFile, Pipe };
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"})
        for (const TKind kind : {TKind::AppendedFile, TKind::Pipe}) {
            const std::string what =
                std::string(name) + (kind == TKind::Pipe ? " to a pipe" : " appended to a file");
            const Folder folder;
            const std::string log = folder / "log.txt";
            std::ofstream(log) << "earlier line\n";
            int pipes[2] = {-1, -1};
            int target = -1;
            if (kind == TKind::Pipe) {
                ASSERT_EQ(pipe(pipes), 0);
                target = pipes[1];
            } else {
                // The log already holds a line; O_APPEND makes writes go after it.
                target = open(log.c_str(), O_WRONLY | O_APPEND);
            }
            ASSERT_GE(target, 0) << what;
            struct stat before {};
            stat(log.c_str(), &before);
            // stdout is flushed before its descriptor is replaced, so earlier output does not
            // reach the pipe or the log.
            std::fflush(stdout);
            const int output = dup(STDOUT_FILENO);
            dup2(target, STDOUT_FILENO);
            // Standard output now holds its own copy of the target, so closing this one leaves it
            // open.
            close(target);
            std::string error;
            bool rewritable = true;
            try {
                CheckWritable(name);
                // These names lead to a descriptor already open, not to a file to replace, so the
                // report is written once, at the end.
                rewritable = Rewritable(name);
                WriteWhole(name, std::string("report\n"));
            } catch (const std::exception& e) {
                error = e.what();
            }
            dup2(output, STDOUT_FILENO);
            close(output);
            EXPECT_EQ(error, "") << what;
            EXPECT_FALSE(rewritable) << what << ": written once, at the end";
            if (kind == TKind::Pipe) {
                char got[64] = {};
                // A single read of up to 64 bytes is enough for the short report; a failed read
                // counts as nothing read.
                const ssize_t n = read(pipes[0], got, sizeof got);
                close(pipes[0]);
                EXPECT_EQ(std::string(got, size_t(std::max<ssize_t>(n, 0))), "report\n") << what;
                EXPECT_EQ(Contents(log), "earlier line\n") << what;
            } else {
                EXPECT_EQ(Contents(log), "earlier line\nreport\n") << what;
                struct stat after {};
                stat(log.c_str(), &after);
                // The same inode before and after: the report went into the file the shell opened,
                // not into a new file put in its place.
                EXPECT_EQ(after.st_ino, before.st_ino) << what << ": the shell's file, not a new one";
            }
            for (const std::string& file : folder.Files())
                EXPECT_NE(file.rfind(".tamrix", 0), 0u) << what << ": " << file;
        }
}

// Another user's link in a sticky folder that everyone may write is not followed, as the
// kernel's protected_symlinks would not follow it: else that user aims the write anywhere.
TEST(WholeFile, FollowsALinkOnlyWhereTheKernelWould) {
    // Giving a link to another user needs root; as anyone else the test is skipped.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a link to another user";
    constexpr uid_t kOther = 65534; // nobody
    struct Case {
        const char* what;
        mode_t shared;     // the shared folder's mode
        uid_t folderOwner; // the shared folder's
        uid_t linkOwner;   // the link's in the shared folder
        bool chained;      // through a link of the caller's own in a private folder first
        bool asFolder;     // the link names the victim's folder, the name goes on inside it
        bool followed;
    } cases[] = {
        {"another user's link in a sticky shared folder", 01777, 0, kOther, false, false, false},
        {"the same at the end of a chain", 01777, 0, kOther, true, false, false},
        {"the same as one of the name's folders", 01777, 0, kOther, false, true, false},
        {"the caller's own link there", 01777, 0, 0, false, false, true},
        {"the caller's own link there as a folder", 01777, 0, 0, false, true, true},
        {"the folder owner's link", 01777, kOther, kOther, false, false, true},
        {"another user's link in a folder without the sticky bit", 0777, 0, kOther, false, false,
         true},
        {"another user's link in a sticky folder only its owner writes", 01755, 0, kOther, false,
         false, true},
    };
    for (const Case& c : cases) {
        const Folder folder;
        const std::string shared = folder / "shared", victim = folder / "victim.txt";
        // Made private first, then set to the case's mode and owner, so the case's mode is the one
        // that counts.
        ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
        ASSERT_EQ(chmod(shared.c_str(), c.shared), 0);
        ASSERT_EQ(chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
        std::ofstream(victim) << "root's own";
        // The planted link names either the victim file itself, or the victim's folder, with the
        // file's name added after it.
        const std::string planted = shared + (c.asFolder ? "/folder" : "/report.json");
        ASSERT_EQ(symlink(c.asFolder ? folder.path.c_str() : victim.c_str(), planted.c_str()), 0);
        // lchown changes the link itself, not what it points at.
        ASSERT_EQ(lchown(planted.c_str(), c.linkOwner, c.linkOwner), 0);
        std::string path = c.asFolder ? planted + "/victim.txt" : planted;
        // The caller's own link to the planted one sits in the caller's folder, so the planted
        // link is met at the end of a chain.
        if (c.chained) {
            path = folder / "mine.json";
            ASSERT_EQ(symlink(planted.c_str(), path.c_str()), 0);
        }
        // Both the check and the write are tried, and each must agree with the case: succeed when
        // the link is followed, refuse otherwise.
        std::string checked, written;
        try {
            CheckWritable(path);
        } catch (const std::runtime_error& e) {
            checked = e.what();
        }
        try {
            WriteWhole(path, std::string("report"));
        } catch (const std::runtime_error& e) {
            written = e.what();
        }
        // Not followed means the victim keeps its contents; followed means the report replaced
        // them.
        EXPECT_EQ(Contents(victim), c.followed ? "report" : "root's own") << c.what;
        EXPECT_EQ(checked.empty(), c.followed) << c.what << ": " << checked;
        EXPECT_EQ(written.empty(), c.followed) << c.what << ": " << written;
        if (!c.followed) {
            // The refusal names the link's owner by uid, on one line.
            EXPECT_NE(written.find("uid 65534"), std::string::npos) << written;
            EXPECT_EQ(written.find('\n'), std::string::npos) << written;
        }
        struct stat link {};
        // In every case the planted link is still a link afterwards.
        ASSERT_EQ(lstat(planted.c_str(), &link), 0);
        EXPECT_TRUE(S_ISLNK(link.st_mode)) << c.what;
    }
}

} // namespace
