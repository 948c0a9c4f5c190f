/*
 * Checks the frame statistics by calling their methods directly with times given in days, so each
 * expected value can be worked out by hand. Idle and Busy drive the smoothed LoadPercent, and Busy
 * also starts a BusyTicks countdown that CountTick runs down and Idle cancels. CountPaint,
 * SamplePaint and EndPaint drive PaintRate, and SelectRate seeds both PaintRate and the averaging
 * depth AverageCount. Every test starts from an object that has had Create() called on it.
 */
#include "measure/frame_statistics.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Times are fractions of a day, so 1000 * kMs is one second.
constexpr double kMs = 1.0 / 86400000.0; // one millisecond in days

FrameStatistics Created() {
    FrameStatistics s;
    s.Create();
    return s;
}

TEST(Statistics, FirstIdleAfterStartIsFullLoad) {
    FrameStatistics s = Created();
    s.Idle(0.25);
    EXPECT_DOUBLE_EQ(s.LoadPercent, 100.0);
    EXPECT_TRUE(s.IdleSeen);
    EXPECT_EQ(s.LastIdleTime, 0.25);
}

TEST(Statistics, LoadWithDepthOneEqualsItsSample) {
    FrameStatistics s = Created();
    s.Idle(1000 * kMs);
    s.Busy(1100 * kMs);
    s.Idle(1400 * kMs); // busy 300 of 400 ms
    EXPECT_NEAR(s.LoadPercent, 75.0, 1e-9);
}

TEST(Statistics, LoadSmoothsOverTheSelectedRate) {
    FrameStatistics s = Created();
    s.SelectRate(4);
    s.Idle(1000 * kMs);                  // (3 * 0 + 100) / 4 = 25
    EXPECT_NEAR(s.LoadPercent, 25.0, 1e-9);
    s.Busy(1000 * kMs);
    s.Idle(1100 * kMs);                  // sample 100: (3 * 25 + 100) / 4
    EXPECT_NEAR(s.LoadPercent, 43.75, 1e-9);
}

TEST(Statistics, IdlePeriodOfZeroCountsAsOneDay) {
    FrameStatistics s = Created();
    s.Idle(500 * kMs);
    s.Busy(500 * kMs);
    s.Idle(500 * kMs); // same millisecond: period 1 day, busy 0
    EXPECT_DOUBLE_EQ(s.LoadPercent, 0.0);
}

// With rate 3, Busy sets BusyTicks to 3 + 1 = 4, so only the fourth CountTick reaches zero and
// forces full load; after that the countdown stays at zero.
TEST(Statistics, BusyStartsTheCountdownAtNPlusOne) {
    FrameStatistics s = Created();
    s.SelectRate(3);
    s.Busy(0.1);
    EXPECT_EQ(s.BusyTicks, 4);
    EXPECT_FALSE(s.IdleSeen);
    for (int tick = 1; tick <= 3; ++tick) {
        s.CountTick();
        EXPECT_NE(s.LoadPercent, 100.0) << tick;
    }
    s.CountTick();
    EXPECT_EQ(s.LoadPercent, 100.0);
    EXPECT_EQ(s.BusyTicks, 0);
    s.LoadPercent = 50; // further ticks do not force again
    s.CountTick();
    EXPECT_EQ(s.LoadPercent, 50.0);
}

// With the default depth of one, Busy sets BusyTicks to 2; one tick leaves 1, and Idle clears it
// before a second tick could force full load.
TEST(Statistics, IdleCancelsTheCountdown) {
    FrameStatistics s = Created();
    s.Busy(0.1);
    s.CountTick();
    s.Idle(0.1 + 10 * kMs);
    const double load = s.LoadPercent;
    s.CountTick();
    s.CountTick();
    EXPECT_EQ(s.BusyTicks, 0);
    EXPECT_EQ(s.LoadPercent, load);
}

TEST(Statistics, PaintRateWithDepthOneIsTheLastSample) {
    FrameStatistics s = Created();
    s.CountPaint();
    s.SamplePaint(0.5);
    EXPECT_DOUBLE_EQ(s.PaintRate, 1.0 / (0.5 * 86400.0)); // first paint: since the epoch
    s.EndPaint(0.5);
    s.CountPaint();
    s.SamplePaint(0.5 + 20 * kMs);
    // Paints 20 ms apart give 1 / 0.020 s = 50 Hz, the new sample replacing the old at depth one.
    EXPECT_NEAR(s.PaintRate, 50.0, 1e-6);
    EXPECT_EQ(s.PaintCount, 2);
}

// A zero interval between EndPaint and SamplePaint is sampled as 1 Hz.
TEST(Statistics, TwoPaintsInOneMillisecondSampleOneHertz) {
    FrameStatistics s = Created();
    s.EndPaint(0.3);
    s.SamplePaint(0.3);
    EXPECT_DOUBLE_EQ(s.PaintRate, 1.0);
}

TEST(Statistics, PaintEndsTheIdleState) {
    FrameStatistics s = Created();
    s.Idle(0.2);
    s.EndPaint(0.2);
    EXPECT_FALSE(s.IdleSeen);
    s.Idle(0.3);
    s.EndTick();
    EXPECT_FALSE(s.IdleSeen);
}

TEST(Statistics, SelectedRateSeedsTheEstimateAndDepth) {
    FrameStatistics s = Created();
    s.SelectRate(500);
    EXPECT_EQ(s.PaintRate, 500.0);
    EXPECT_EQ(s.AverageCount, 500.0);
    struct Case {
        int32_t rate;
        uint32_t interval;
    };
    // FrameInterval is 1000 / rate in whole milliseconds, truncated: 3 gives 333, and any rate
    // above 1000 gives 0.
    for (Case c : {Case{1, 1000}, Case{3, 333}, Case{500, 2}, Case{1000, 1}, Case{1001, 0},
                   Case{INT_MAX, 0}})
        EXPECT_EQ(FrameInterval(c.rate), c.interval) << c.rate;
}

// One more count past INT_MAX wraps each counter to INT_MIN.
TEST(Statistics, CountersWrapWithoutFault) {
    FrameStatistics s = Created();
    s.FrameCount = s.PaintCount = s.MoveCount = s.FormPaintCount = INT_MAX;
    s.CountTick();
    s.CountPaint();
    s.CountMove();
    s.CountFormPaint();
    EXPECT_EQ(s.FrameCount, INT_MIN);
    EXPECT_EQ(s.PaintCount, INT_MIN);
    EXPECT_EQ(s.MoveCount, INT_MIN);
    EXPECT_EQ(s.FormPaintCount, INT_MIN);
}

// The depth plus one is 2^32 + 7, whose low 32 bits are 7.
TEST(Statistics, BusyTicksKeepTheLow32BitsOfTheDepth) {
    FrameStatistics s = Created();
    s.AverageCount = 4294967296.0 + 6; // only reachable by arithmetic, never by the list
    s.Busy(0.1);
    EXPECT_EQ(s.BusyTicks, 7);
}

} // namespace
