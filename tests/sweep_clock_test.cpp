// The frame clock's accounting over a measured stretch: the rate it ran at, the ticks it
// missed, and the interval spread closed at the stretch's ends. No display.
#include "figures/clock_accounting.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Nanoseconds in one millisecond; every time below is in nanoseconds, and spreads come back in
// milliseconds.
constexpr int64_t kMs = 1000000; // ns

// The asked rate's interval is cut to whole milliseconds, and the rate run is 1000 over that
// interval. For example, 300 gives 3 ms and so 333.3 Hz, 60 gives 16 ms and so 62.5 Hz.
TEST(ClockAccounting, TheRateRunIsThatOfTheWholeMillisecondInterval) {
    const struct {
        int asked;
        double run;
    } cases[] = {{1000, 1000}, {300, 1000.0 / 3}, {333, 1000.0 / 3},
                 {100, 100},   {60, 1000.0 / 16}, {7, 1000.0 / 142},
                 {1, 1}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(RateRun(c.asked), c.run) << c.asked;
}

// Expected ticks are the whole intervals that fit in the stretch, and missed ticks are that count
// less those delivered, never below zero. For example, 1000 ms at 3 ms expects 333, so 300
// delivered misses 33; a 999.5 ms stretch expects only 999.
TEST(ClockAccounting, MissedTicksAreWholeIntervalsLessDelivered) {
    const struct {
        const char* what;
        int64_t stretchNs, intervalNs, delivered, missed;
    } cases[] = {
        {"every tick of 1 s at 1 ms", 1000 * kMs, kMs, 1000, 0},
        {"one more by the stretch's phase", 1000 * kMs + kMs / 2, kMs, 1001, 0},
        {"a 15 s stall in a 16 s stretch", 16000 * kMs, kMs, 1000, 15000},
        {"300 asked runs at 3 ms: 333 in 1 s", 1000 * kMs, 3 * kMs, 333, 0},
        {"300 asked, 300 delivered, 33 missed", 1000 * kMs, 3 * kMs, 300, 33},
        {"a part interval expects nothing", 999 * kMs + kMs / 2, kMs, 999, 0},
        {"more than expected is no miss", 1000 * kMs, kMs, 1100, 0},
        {"no tick at all", 500 * kMs, 10 * kMs, 0, 50},
        {"an empty stretch", 0, kMs, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MissedTicks(c.stretchNs, c.intervalNs, c.delivered), c.missed) << c.what;
}

// The gaps from the stretch's start to the first tick and from the last tick to its end join the
// 99 one-millisecond gaps. A 15 s tail raises the max to 15000 while the median stays 1.
TEST(ClockAccounting, TheClosingGapOfAStallCountsInTheSpread) {
    // Ticks every 1 ms from 0 to 99 ms in a stretch from 0 to end.
    std::vector<int64_t> ticks;
    for (int64_t i = 0; i < 100; ++i)
        ticks.push_back(i * kMs);
    const struct {
        const char* what;
        int64_t start, end;
        double max;
    } cases[] = {
        {"the stretch ends within an interval", 0, 99 * kMs + kMs / 2, 1.0},
        {"the stretch ends exactly an interval on", 0, 100 * kMs, 1.0},
        {"the server stalls 15 s after the last tick", 0, 99 * kMs + 15000 * kMs, 15000.0},
        {"the stretch starts 40 ms before the first tick", -40 * kMs, 99 * kMs, 40.0},
    };
    for (const auto& c : cases) {
        const auto spread = ClosedIntervalSpread(ticks, c.start, c.end, kMs);
        ASSERT_TRUE(spread) << c.what;
        EXPECT_DOUBLE_EQ(spread->max, c.max) << c.what;
        EXPECT_DOUBLE_EQ(spread->median, 1.0) << c.what;
    }
}

// With no ticks, the whole 2000 ms stretch is the one gap, so max and median are both 2000.
TEST(ClockAccounting, AStretchWithoutTicksIsOneGap) {
    const auto none = ClosedIntervalSpread({}, 0, 2000 * kMs, 10 * kMs);
    ASSERT_TRUE(none);
    EXPECT_DOUBLE_EQ(none->max, 2000.0);
    EXPECT_DOUBLE_EQ(none->median, 2000.0);
    // Shorter than one interval, neither a tick nor a gap says anything.
    EXPECT_FALSE(ClosedIntervalSpread({}, 0, 5 * kMs, 10 * kMs));
    // A 5 ms stretch under a 10 ms interval gives no spread even with a tick in it.
    const std::vector<int64_t> one = {kMs};
    EXPECT_FALSE(ClosedIntervalSpread(one, 0, 5 * kMs, 10 * kMs));
}

} // namespace
