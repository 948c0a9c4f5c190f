// tamrix-sweep ab's own logic, without a display: the order of the turns, a side's turns
// gathered into one report, and its command line.
#include "support/sample_report.h"
#include "sweep/ab_options.h"
#include "sweep/ab_turns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Turns come in blocks of four, A B B A, so twelve turns make three blocks.
TEST(AbTurns, TakeTurnsABBA) {
    std::string order;
    for (size_t k = 0; k < 12; ++k)
        order += SideName(SideOfTurn(k));
    EXPECT_EQ(order, "ABBAABBAABBA");
}

// A one-pass report of two cells whose drawn frames are the turn's number.
Turn TurnOf(TSide side, int number, bool complete = true) {
    SweepReport r = ReportOfSomeMachine();
    r.complete = complete;
    for (const char* mode : {"Client Forced", "Server Update"}) {
        CellResult cell;
        cell.updateMode = mode;
        cell.displayMode = "Unity";
        cell.rate = 100;
        cell.drawnPerS = number;
        // The cell, whose runs are still empty here, becomes its own only run, as in a one-pass
        // sweep.
        cell.runs = {cell};
        r.cells.push_back(cell);
    }
    // The first load figure carries the turn's number, so a test can tell which turn's load the
    // gathered report kept.
    r.machine.loadEnd = LoadAverage{double(number), 0, 0};
    // The number is the seconds digit: 3 gives "2026-12-17T10:00:03.000Z"; only one-digit numbers
    // keep this shape.
    return {side, "2026-12-17T10:00:0" + std::to_string(number) + ".000Z", r};
}

TEST(AbTurns, ASidesTurnsAreOneReportWithEachRunsSideAndStart) {
    const std::vector<Turn> turns = {TurnOf(TSide::A, 1), TurnOf(TSide::B, 2), TurnOf(TSide::B, 3),
                                     TurnOf(TSide::A, 4)};
    const SweepReport::Interleaved id{"x/1", ""};
    // Of the four turns only B's, numbers 2 and 3, are gathered, in the order given, their single
    // runs becoming each cell's two runs.
    const SweepReport b = GatherSide(turns, TSide::B, id, 2);
    EXPECT_TRUE(b.complete);
    EXPECT_EQ(b.settings->runs, 2);
    ASSERT_TRUE(b.interleaved);
    // The side is set from the TSide passed, replacing the empty side in id.
    EXPECT_EQ(*b.interleaved, (SweepReport::Interleaved{"x/1", "B"}));
    ASSERT_EQ(b.cells.size(), 2u);
    for (const CellResult& cell : b.cells) {
        ASSERT_EQ(cell.runs.size(), 2u);
        EXPECT_EQ(cell.runs[0].drawnPerS, 2);
        EXPECT_EQ(cell.runs[1].drawnPerS, 3);
        // The median of 2 and 3 is 2.5.
        EXPECT_EQ(cell.drawnPerS, 2.5); // the median of its runs
        EXPECT_EQ(cell.runs[0].side, "B");
        EXPECT_EQ(cell.runs[1].started, "2026-12-17T10:00:03.000Z");
    }
    // 3, B's last turn, rather than 4, which is A's.
    EXPECT_EQ((*b.machine.loadEnd)[0], 3); // as the side's last turn ended
}

TEST(AbTurns, ATurnCutShortIsLeftOutAndTheSideIncomplete) {
    const std::vector<Turn> turns = {TurnOf(TSide::A, 1), TurnOf(TSide::B, 2),
                                     TurnOf(TSide::B, 3, false)};
    // B's turn 3 is cut short, so only turn 2's run is kept.
    const SweepReport b = GatherSide(turns, TSide::B, {"x/1", ""}, 2);
    EXPECT_FALSE(b.complete);
    EXPECT_EQ(b.cells.at(0).runs.size(), 1u);
    // Fewer turns than asked: incomplete too.
    EXPECT_FALSE(GatherSide(turns, TSide::A, {"x/1", ""}, 2).complete);
    // A's one complete turn is all that one run a side asks for.
    EXPECT_TRUE(GatherSide(turns, TSide::A, {"x/1", ""}, 1).complete);
}

// The names the parser resolves against: "client-forced" becomes "Client Forced" in sweepA.modes.
const WindowLists kLists{{"Server Update", "Client Forced"}, {"Unity"}, {"Slow", "Fast"}};

// The pointers refer into args, which outlives the call; the list ends with nullptr as a main's
// argv does.
AbOptions ParseAb(std::vector<std::string> args) {
    args.insert(args.begin(), {"tamrix-sweep", "ab"});
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return ParseAbOptions(int(args.size()), argv.data(), kLists);
}

TEST(AbOptions, SidesSharedOptionsAndTheVerdictsOwn) {
    const AbOptions o =
        ParseAb({"--modes=client-forced", "--a=--display=:1", "--b=--display=:2 --link='2,100'",
                 "--b-env=GDK_SCALE=2", "--a-before=picom -b", "--runs=8", "--json-a=a.json",
                 "--json-b=b.json", "--gate=latency", "--strict"});
    EXPECT_EQ(o.shared, std::vector<std::string>{"--modes=client-forced"});
    EXPECT_EQ(o.a.options, std::vector<std::string>{"--display=:1"});
    // A side's value is split as words, with quotes removed: --link='2,100' becomes --link=2,100.
    EXPECT_EQ(o.b.options, (std::vector<std::string>{"--display=:2", "--link=2,100"}));
    EXPECT_EQ(o.b.environment, std::vector<std::string>{"GDK_SCALE=2"});
    EXPECT_EQ(o.a.before, "picom -b");
    EXPECT_EQ(o.runs, 8);
    EXPECT_EQ(o.compare.gate, std::vector<std::string>{"latency"});
    EXPECT_TRUE(o.compare.strict);
    // sweepA is side A's sweep as parsed from the shared options and A's own.
    EXPECT_EQ(o.sweepA.display, ":1");
    EXPECT_EQ(o.sweepA.modes, std::vector<std::string>{"Client Forced"});
    // With only the two files given, runs falls back to kAbDefaultTurns.
    EXPECT_EQ(ParseAb({"--json-a=a", "--json-b=b"}).runs, kAbDefaultTurns);
}

TEST(AbOptions, WhatASideCannotBeGivenIsNamed) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--json-a=a"}, "give --json-a=FILE and --json-b=FILE"},
        {{"--json-a=a", "--json-b=a"}, "need two files"},
        {{"--json-a=a", "--json-b=b", "--b=--runs=3"}, "side B: --runs is ab's own"},
        {{"--json-a=a", "--json-b=b", "--json=c"}, "side A: --json is ab's own"},
        {{"--json-a=a", "--json-b=b", "--a=--rates=5000"}, "side A: --rates"},
        {{"--json-a=a", "--json-b=b", "--b=--display='"}, "--b: "},
        {{"--json-a=a", "--json-b=b", "--a-env=NOEQUALS"},
         "--a-env: \"NOEQUALS\" is not NAME=VALUE"},
        {{"--json-a=a", "--json-b=b", "--b-env=1X=2"}, "--b-env: \"1X=2\" is not NAME=VALUE"},
        {{"--json-a=a", "--json-b=b", "--runs=0"}, "--runs"},
        {{"--json-a=a", "--json-b=b", "--gate=fps"}, "--gate"},
    };
    // Each case must throw UsageError whose message contains the case's text, such as the
    // unbalanced quote in "--display='" giving "--b: "; a parse that succeeds fails with that
    // text.
    for (const Case& c : cases)
        try {
            ParseAb(c.args);
            ADD_FAILURE() << c.message;
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
}

} // namespace
