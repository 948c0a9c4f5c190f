// --frames end to end: a sweep on a private Xvfb of its own writes a row for every frame of
// every cell and run, whose times are ordered, whose derived columns agree with its times,
// and from which a cell's lows come out as the JSON gives them.
#include "support/child_process.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Path of the sweep executable, supplied at build time as a macro; the test runs it as a child
// process.
const std::string kSweep = TAMRIX_SWEEP;
using Json = nlohmann::json;

// One CSV line, keyed by header name. Number gives nullopt for an empty cell, otherwise the stod
// value. field.at throws if the column is missing.
struct Row {
    std::map<std::string, std::string> field;
    std::optional<double> Number(const std::string& name) const {
        const std::string& text = field.at(name);
        return text.empty() ? std::nullopt : std::optional(std::stod(text));
    }
};

// The first line fills the header out-parameter, and every later line becomes a Row keyed by it.
std::vector<Row> ReadRows(const std::string& text, std::vector<std::string>& header) {
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    const auto split = [](const std::string& l) {
        std::vector<std::string> parts;
        std::string part;
        std::istringstream s(l);
        // getline drops an empty last field: "a,b," yields only "a" and "b". The check below
        // restores the third, empty field so trailing blank columns keep their place.
        while (std::getline(s, part, ','))
            parts.push_back(part);
        if (!l.empty() && l.back() == ',')
            parts.push_back("");
        return parts;
    };
    header = split(line);
    std::vector<Row> rows;
    while (std::getline(in, line)) {
        const std::vector<std::string> parts = split(line);
        // A row whose field count differs from the header fails the test, but is still stored up
        // to the shorter of the two counts.
        EXPECT_EQ(parts.size(), header.size()) << line;
        Row row;
        for (size_t i = 0; i < std::min(parts.size(), header.size()); ++i)
            row.field[header[i]] = parts[i];
        rows.push_back(std::move(row));
    }
    return rows;
}

// The 1 % low of frame times in ms: the time at which the slowest, summed from the
// slowest, reach 1 % of all, as frames per second.
double Low1Percent(std::vector<double> ms) {
    // Reverse iterators sort descending, so the slowest intervals come first.
    std::sort(ms.rbegin(), ms.rend());
    double total = 0, sum = 0;
    for (double m : ms)
        total += m;
    // Example: 100 intervals of 10 ms and one of 20 ms give a total of 1020 and a threshold of
    // 10.2. The 20 alone reaches it, so the result is 50 fps. With positive intervals the loop
    // always returns; the caller asserts the list is non-empty.
    for (double m : ms)
        if ((sum += m) >= total / 100)
            return 1000 / m;
    return 1000 / ms.back();
}

TEST(SweepFrames, ARowForEveryFrameOfEveryCellAndRun) {
    const TempFolder folder;
    // Two modes at one rate give two cells, each measured for 1 s after a 0.5 s warmup, twice. The
    // JSON and CSV go to the temporary folder, and the environment predicate accepts every name.
    Child sweep({kSweep, "--xvfb", "--modes=Client Forced,Server Request", "--rates=100",
                 "--seconds=1", "--warmup=0.5", "--runs=2", "--json=" + folder / "r.json",
                 "--frames=" + folder / "frames.csv"},
                Environment([](const std::string&) { return true; }));
    // On a nonzero exit, the child's error output is printed.
    ASSERT_EQ(sweep.Wait(180000), 0) << sweep.Errors();
    const Json report = Json::parse(Child::Contents(folder / "r.json"));
    EXPECT_EQ(report["frames_clock"], "CLOCK_MONOTONIC, seconds from the sweep's start");
    std::vector<std::string> header;
    const std::vector<Row> rows = ReadRows(Child::Contents(folder / "frames.csv"), header);
    EXPECT_EQ(header, (std::vector<std::string>{
                          "cell", "run", "update_mode", "rate", "frame", "tick_s", "present_s",
                          "drawn_s", "shown_s", "viewer_s", "ms_between_ticks",
                          "ms_between_shown", "ms_until_drawn", "ms_until_shown", "dropped"}));
    const Json& cells = report["cells"];
    ASSERT_EQ(cells.size(), 2u);
    size_t checked = 0;
    for (size_t c = 0; c < cells.size(); ++c)
        for (size_t run = 0; run < 2; ++run) {
            // Cells and runs are 1-based in the CSV, so the trace and the match below add 1 to the
            // loop indices.
            SCOPED_TRACE("cell " + std::to_string(c + 1) + " run " + std::to_string(run + 1));
            const Json& measured = cells[c]["runs"][run];
            std::vector<const Row*> mine;
            for (const Row& r : rows)
                if (r.field.at("cell") == std::to_string(c + 1) &&
                    r.field.at("run") == std::to_string(run + 1))
                    mine.push_back(&r);
            // Every frame the window computed in the measured stretch, one row each.
            const double frames =
                std::round(measured["frames_per_s"].get<double>() * measured["seconds"].get<double>());
            ASSERT_EQ(double(mine.size()), frames);
            // More than 10 rows leaves enough intervals for the pacing checks to mean something.
            ASSERT_GT(mine.size(), 10u);
            std::vector<double> shownIntervals;
            std::optional<double> lastTick;
            for (const Row* r : mine) {
                EXPECT_EQ(r->field.at("update_mode"), cells[c]["update_mode"]);
                EXPECT_EQ(r->field.at("rate"), "100");
                // Every row must have a tick. Only rows after the first in a run are compared with
                // a previous tick.
                const double tick = *r->Number("tick_s");
                EXPECT_GT(tick, 0);
                if (lastTick) {
                    EXPECT_GT(tick, *lastTick);
                    EXPECT_NEAR(*r->Number("ms_between_ticks"), (tick - *lastTick) * 1000, 1e-5);
                }
                lastTick = tick;
                // present_s and drawn_s may be empty, and their checks apply only when filled.
                // ms_until_drawn runs from the tick, not from the present.
                if (const auto present = r->Number("present_s")) {
                    EXPECT_GE(*present, tick);
                    if (const auto drawn = r->Number("drawn_s")) {
                        EXPECT_GE(*drawn, *present);
                        EXPECT_NEAR(*r->Number("ms_until_drawn"), (*drawn - tick) * 1000, 1e-5);
                    }
                }
                const std::string dropped = r->field.at("dropped");
                EXPECT_TRUE(dropped == "0" || dropped == "1") << dropped;
                // A shown frame can never be marked dropped. Only shown rows that carry
                // ms_between_shown feed the pacing figures.
                if (const auto shown = r->Number("shown_s")) {
                    EXPECT_EQ(dropped, "0");
                    EXPECT_GE(*shown, tick);
                    EXPECT_NEAR(*r->Number("ms_until_shown"), (*shown - tick) * 1000, 1e-5);
                    if (const auto since = r->Number("ms_between_shown"))
                        shownIntervals.push_back(*since);
                }
            }
            // At 100/s each frame reaches the screen before the next tick: the stretch's
            // showings, but for the first, are of its own frames.
            const Json& pacing = measured["screen"]["pacing"];
            ASSERT_TRUE(pacing.is_object()) << measured["screen"];
            ASSERT_FALSE(shownIntervals.empty());
            const double low = pacing["low_1_percent_fps"];
            // The CSV intervals must reproduce the JSON low to within a relative 1e-9.
            EXPECT_NEAR(Low1Percent(shownIntervals), low, low * 1e-9);
            double sum = 0;
            for (double ms : shownIntervals)
                sum += ms;
            const double average = pacing["average_fps"];
            // Average fps is the count over the summed time: 100 intervals summing 1000 ms give
            // 100 fps.
            EXPECT_NEAR(1000 * double(shownIntervals.size()) / sum, average, average * 1e-9);
            ++checked;
        }
    // 2 cells × 2 runs.
    EXPECT_EQ(checked, 4u);
    // Summing the expected count over every run shows that the CSV holds no rows outside the cells
    // and runs of the report.
    EXPECT_EQ(rows.size(), [&] {
        size_t n = 0;
        for (const Json& cell : cells)
            for (const Json& run : cell["runs"])
                n += size_t(std::round(run["frames_per_s"].get<double>() * run["seconds"].get<double>()));
        return n;
    }());
}

} // namespace
