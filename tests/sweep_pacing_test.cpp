// Frame-timing figures without a display: the average rate, the lows, the percentiles and
// stutter of synthetic frame logs, each computed by hand; and the animation error.
#include "figures/cell_figures.h"
#include "figures/frame_pacing.h"
#include "figures/screen_figures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int64_t kMs = 1000000; // ns
constexpr double kClose = 1e-9;

struct Run {
    int count;
    double ms;
};
std::vector<double> Frames(std::initializer_list<Run> runs) {
    std::vector<double> times;
    for (const Run& r : runs)
        times.insert(times.end(), size_t(r.count), r.ms);
    return times;
}

struct PacingCase {
    std::string name;
    std::vector<double> intervalsMs;
    FramePacing expected;
};

TEST(FramePacing, LowsPercentilesAndStutterOfHandComputedLogs) {
    const std::vector<PacingCase> cases = {
        // Even: everything is the one rate.
        {"even", Frames({{100, 10}}), {100, 100, 100, 100, 100, 0, 0}},
        // 1040 ms in all; the 50 ms frame alone is over 1 % (10.4 ms) of it; it is above
        // 2.5 × 10.4 ms, one frame of 100 and 50 ms of 1040.
        {"one hitch", Frames({{99, 10}, {1, 50}}),
         {100000.0 / 1040, 20, 20, 20, 20, 1, 100.0 * 50 / 1040}},
        // 10150 ms; 1 % is 101.5 ms: three 40 ms frames reach it, so the 1 % low is 25 fps,
        // while the 10th slowest of 1000 (the plain 1st percentile) is a 10 ms frame.
        {"low unlike percentile", Frames({{995, 10}, {5, 40}}),
         {1000000.0 / 10150, 25, 25, 100, 25, 0.5, 100.0 * 200 / 10150}},
        // 10035 ms; 1 % is 100.35: 30 + 25 + five 10 ms frames reach it. 0.1 % (10.035) is
        // the 30 ms frame alone. Stutter is above 25.0875 ms: the 30 ms frame, not the 25.
        {"low reached among the common frames", Frames({{1, 30}, {1, 25}, {998, 10}}),
         {1000000.0 / 10035, 100, 1000.0 / 30, 100, 1000.0 / 30, 0.1, 100.0 * 30 / 10035}},
        // Average 16 ms; the 40 ms frame is exactly 2.5 times it: not more, no stutter.
        {"stutter boundary", Frames({{4, 10}, {1, 40}}), {62.5, 25, 25, 25, 25, 0, 0}},
        {"one frame", Frames({{1, 20}}), {50, 50, 50, 50, 50, 0, 0}},
    };
    for (const PacingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<FramePacing> p = PacingOf(c.intervalsMs);
        ASSERT_TRUE(p);
        EXPECT_NEAR(p->averageFps, c.expected.averageFps, kClose);
        EXPECT_NEAR(p->low1Fps, c.expected.low1Fps, kClose);
        EXPECT_NEAR(p->low01Fps, c.expected.low01Fps, kClose);
        EXPECT_NEAR(p->percentile1Fps, c.expected.percentile1Fps, kClose);
        EXPECT_NEAR(p->percentile01Fps, c.expected.percentile01Fps, kClose);
        EXPECT_NEAR(p->stutterFramesPercent, c.expected.stutterFramesPercent, kClose);
        EXPECT_NEAR(p->stutterTimePercent, c.expected.stutterTimePercent, kClose);
    }
}

TEST(FramePacing, TheOrderOfTheFramesDoesNotMatter) {
    std::vector<double> times = Frames({{1, 30}, {1, 25}, {998, 10}});
    std::swap(times.front(), times[500]);
    std::swap(times[1], times.back());
    const auto p = PacingOf(times);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->low1Fps, 100, kClose);
    EXPECT_NEAR(p->low01Fps, 1000.0 / 30, kClose);
}

TEST(FramePacing, NoFramesOrNoTimeIsNotMeasured) {
    EXPECT_FALSE(PacingOf({}));
    EXPECT_FALSE(PacingOf(Frames({{5, 0}})));
}

struct ErrorCase {
    std::string name;
    std::vector<ShownFrame> frames; // ms
    std::optional<AnimationError> expected;
};

TEST(AnimationError, TickDeltaLessShownDeltaOfSuccessiveFrames) {
    const std::vector<ErrorCase> cases = {
        {"shown as ticked", {{10, 15}, {20, 25}, {30, 35}, {40, 45}}, AnimationError{0, 0}},
        // Shown deltas 10, 17, 3, 10 over tick deltas of 10: errors 0, 7, 7, 0.
        {"one frame late", {{10, 15}, {20, 25}, {30, 42}, {40, 45}, {50, 55}},
         AnimationError{0, 7}},
        // Ticks 20 ms apart shown 10 ms apart: the figure jumps twice as far as it should
        // in the time, though every frame came on time on the screen.
        {"frames skipped between shown ones", {{10, 15}, {30, 25}, {50, 35}},
         AnimationError{10, 10}},
        // A frame rendered outside a tick (0) gives no pair.
        {"no tick", {{10, 15}, {0, 25}, {30, 35}}, std::nullopt},
        {"one frame", {{10, 15}}, std::nullopt},
    };
    for (ErrorCase c : cases) {
        SCOPED_TRACE(c.name);
        for (ShownFrame& f : c.frames) {
            f.tick *= kMs;
            f.shown *= kMs;
        }
        const std::optional<AnimationError> e = AnimationErrorOf(c.frames);
        ASSERT_EQ(e.has_value(), c.expected.has_value());
        if (!e)
            continue;
        EXPECT_DOUBLE_EQ(e->medianMs, c.expected->medianMs);
        EXPECT_DOUBLE_EQ(e->p99Ms, c.expected->p99Ms);
    }
}

// The screen's figures carry the lows of the intervals between the frames it showed, and
// the animation error of those frames by their ticks.
TEST(ScreenPacing, OfTheChangesOnTheScreen) {
    std::vector<int64_t> ticks;
    std::vector<PresentRecord> presents;
    for (uint64_t f = 1; f <= 100; ++f) {
        ticks.push_back(int64_t(f) * 10 * kMs);
        presents.push_back({int64_t(f) * 10 * kMs + kMs, f});
    }
    // Frames 1, 2, 3 and 5 shown 2 ms after their ticks, frame 4 never; frame 5 again.
    const std::vector<ScreenUpdate> updates = {
        {12 * kMs, 1}, {22 * kMs, 2}, {32 * kMs, 3}, {52 * kMs, 5}, {62 * kMs, 5}};
    const auto figures = ScreenFiguresOf(updates, presents, {1, ticks}, 0, 70 * kMs);
    ASSERT_TRUE(figures && figures->pacing && figures->animationError);
    // Intervals between changes: 10, 10, 20 ms; 40 in all; 1 % of it is the 20 ms one.
    EXPECT_NEAR(figures->pacing->averageFps, 75, kClose);
    EXPECT_NEAR(figures->pacing->low1Fps, 50, kClose);
    EXPECT_NEAR(figures->pacing->stutterFramesPercent, 0, kClose); // 20 < 2.5 × 13.3
    // The dropped frame was shown as late as its tick was: no animation error.
    EXPECT_DOUBLE_EQ(figures->animationError->p99Ms, 0);
}

TEST(ScreenPacing, NothingShownLeavesThemUnmeasured) {
    const std::vector<int64_t> ticks = {kMs, 2 * kMs};
    const std::vector<PresentRecord> presents = {{kMs, 1}, {2 * kMs, 2}};
    const std::vector<ScreenUpdate> updates = {{3 * kMs, kFrameUnread}};
    const auto figures = ScreenFiguresOf(updates, presents, {1, ticks}, 0, 10 * kMs);
    ASSERT_TRUE(figures);
    EXPECT_FALSE(figures->pacing);
    EXPECT_FALSE(figures->animationError);
}

} // namespace

namespace {

TEST(FramePacing, IntervalsBetweenStamps) {
    const std::vector<int64_t> at = {10 * kMs, 12 * kMs, 12 * kMs, 20 * kMs + kMs / 2};
    EXPECT_EQ(IntervalsMs(at), (std::vector<double>{2, 0, 8.5}));
    EXPECT_TRUE(IntervalsMs(std::vector<int64_t>{kMs}).empty());
}

} // namespace

namespace {

// The drawn lows rest on whole-frame copies of one size, as drawn/s does.
TEST(FramePacing, AResizedCellLeavesTheDrawnLowsOut) {
    CellResult cell;
    cell.drawnPerS = 100;
    cell.drawnPacing = FramePacing{100, 90, 80, 95, 85, 0, 0};
    LeaveOutFrameSizedFigures(cell);
    EXPECT_FALSE(cell.drawnPerS);
    EXPECT_FALSE(cell.drawnPacing);
}

} // namespace
