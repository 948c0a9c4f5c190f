// tamrix-sweep ab as a whole: two private Xvfbs of the test's own, one reached through a
// delay line of 2 ms each way.
#include "support/child_process.h"
#include "support/own_server.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string kSweep = TAMRIX_SWEEP;
using Json = nlohmann::json;
// A deadline only a hang reaches: a turn takes a second or two.
constexpr int kHangMs = 600000;
constexpr int kTurnsASide = 10;

Json ReadJson(const std::string& path) {
    return Json::parse(Child::Contents(path));
}

// The flags of the first cell's row of the wide table, its first column: "latency rose (p
// 0.001)", ...
std::vector<std::string> Flags(const std::string& table) {
    const size_t cell = table.find("Client Forced");
    if (cell == std::string::npos)
        return {};
    const size_t row = table.rfind('\n', cell) + 1;
    const std::string line = table.substr(row, table.find('\n', row) - row);
    std::string column = line.substr(0, line.find("  "));
    std::vector<std::string> flags;
    for (size_t start = 0; start <= column.size();) {
        const size_t end = std::min(column.find("; ", start), column.size());
        flags.push_back(column.substr(start, end - start));
        start = end + 2;
    }
    return flags;
}

bool Flagged(const std::vector<std::string>& flags, const std::string& what) {
    return std::any_of(flags.begin(), flags.end(),
                       [&](const std::string& f) { return f.starts_with(what + " (p "); });
}

// The grid's one cell, 100 frames a second: well within what a 2 ms link carries.
std::vector<std::string> AbOver(const std::string& a, const std::string& b,
                                const TempFolder& folder) {
    return {kSweep,
            "ab",
            "--modes=client-forced",
            "--rates=100",
            "--seconds=0.5",
            "--warmup=0.2",
            "--runs=" + std::to_string(kTurnsASide),
            "--a=--display=" + a,
            "--b=--display=" + b + " --link=2",
            "--json-a=" + folder / "a.json",
            "--json-b=" + folder / "b.json",
            "--wide"};
}

// A delay of 2 ms each way lies on every frame's way to the server and to the screen; the
// frames drawn per second stay those of the rate.
TEST(SweepAb, ALinkMakesTheLatencyWorseAndLeavesTheFramesDrawn) {
    const TempFolder folder;
    const OwnServer direct, remote;
    ASSERT_NE(direct.display, "");
    ASSERT_NE(remote.display, "");
    Child ab(AbOver(direct.display, remote.display, folder), Everything());
    ASSERT_EQ(ab.Wait(kHangMs), 1) << ab.Errors() << ab.Output();
    const std::string table = ab.Output();
    const std::vector<std::string> flags = Flags(table);
    EXPECT_TRUE(Flagged(flags, "latency rose")) << table;
    EXPECT_TRUE(Flagged(flags, "screen latency rose")) << table;
    EXPECT_FALSE(Flagged(flags, "drawn/s fell")) << table;
    EXPECT_NE(table.find("measured interleaved"), std::string::npos) << table;

    // Both reports are reports compare reads, and it finds the same.
    Child compare({kSweep, "compare", folder / "a.json", folder / "b.json", "--wide"},
                  Everything());
    EXPECT_EQ(compare.Wait(kHangMs), 1) << compare.Errors();
    EXPECT_EQ(Flags(compare.Output()), flags) << compare.Output();

    // Each run says its side and when its turn started: in that order, A B B A A B B A ...
    std::vector<std::pair<std::string, std::string>> turns; // start, side
    const Json a = ReadJson(folder / "a.json"), b = ReadJson(folder / "b.json");
    EXPECT_EQ(a["interleaved"]["id"], b["interleaved"]["id"]);
    for (const auto& [report, side] : {std::pair{&a, "A"}, std::pair{&b, "B"}}) {
        EXPECT_EQ((*report)["interleaved"]["side"], side);
        EXPECT_EQ((*report)["complete"], true);
        EXPECT_EQ((*report)["settings"]["runs"], kTurnsASide);
        const Json& runs = (*report)["cells"].at(0)["runs"];
        ASSERT_EQ(runs.size(), size_t(kTurnsASide));
        for (const Json& run : runs) {
            EXPECT_EQ(run["side"], side);
            turns.emplace_back(run["started"].get<std::string>(), side);
        }
    }
    EXPECT_EQ(b["link"]["delay_ms"], 2.0);
    std::sort(turns.begin(), turns.end());
    std::string order;
    for (const auto& [started, side] : turns)
        order += side;
    EXPECT_EQ(order, "ABBAABBAABBAABBAABBA");
}

// A side that cannot start ends ab as it ends a sweep, with A's turn so far written.
TEST(SweepAb, ASideThatCannotStartEndsWithTheSweepsStatus) {
    const TempFolder folder;
    const OwnServer direct;
    ASSERT_NE(direct.display, "");
    Child ab(AbOver(direct.display, ":4999", folder), Everything());
    EXPECT_EQ(ab.Wait(kHangMs), 2) << ab.Errors();
    EXPECT_NE(ab.Errors().find("side B, turn 2: its sweep ended with status 2"), std::string::npos)
        << ab.Errors();
    const Json a = ReadJson(folder / "a.json");
    EXPECT_EQ(a["complete"], false);
    EXPECT_EQ(a["cells"].at(0)["runs"].size(), 1u);
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"a.json"});
}

// Runs that no comparison could ever decide are said before anything is measured.
TEST(SweepAb, ASweepOfTooFewRunsWarnsAtItsStart) {
    const TempFolder folder;
    const OwnServer server;
    ASSERT_NE(server.display, "");
    Child sweep({kSweep, "--display=" + server.display, "--modes=client-forced", "--rates=100",
                 "--seconds=0.2", "--warmup=0", "--runs=2", "--json=" + folder / "two.json"},
                Everything());
    ASSERT_EQ(sweep.Wait(kHangMs), 0) << sweep.Errors();
    const std::string errors = sweep.Errors();
    const size_t warning = errors.find("warning: compared with another sweep like it, with 2 "
                                       "runs a side no change can be significant among the 6");
    EXPECT_NE(warning, std::string::npos) << errors;
    EXPECT_LT(warning, errors.find("cell 1 of 1")) << errors; // before the first cell
}

} // namespace
