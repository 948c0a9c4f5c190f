/*
 * Fixes the waveform generator's output to exact values. ComputeTraces fills a TraceState's trace
 * points and caption (overlay) points for a mode and a paint-box size, then advances the state's
 * PhaseX and PhaseY, so the next call continues the figure. The tests compare points and phases
 * bit for bit at the window's sizes. They check that mode 10 computes what mode 0 does and that a
 * zero size collapses the trace to the origin. They also check that each caption point sits a
 * scaled lift above the trace point its step selects, and that the fast sine matches sinl over
 * 5000 frames.
 */
#include "waveform/traces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One frame from a default-constructed state, so every expected value below starts from the same
// phases.
TraceState Frame(int mode, int width, int height) {
    TraceState state;
    ComputeTraces(state, mode, width, height);
    return state;
}

// Copies the double's bytes so phases can be compared bit for bit rather than within a tolerance;
// memcpy avoids type punning through a pointer cast.
uint64_t Bits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST(Traces, FirstFrameAtReferenceSize) {
    const TraceState s = Frame(0, 538, 437);
    EXPECT_EQ(s.TracePoints[0], (TPoint{257, 205}));
    EXPECT_EQ(s.TracePoints[1], (TPoint{262, 207}));
    EXPECT_EQ(s.TracePoints[2], (TPoint{267, 210}));
    EXPECT_EQ(s.TracePoints[512], (TPoint{248, 198}));
    // The extremes bound the figure: x spans 53..452 and y spans 103..302 in a 538 by 437 box.
    auto [minX, maxX] = std::minmax_element(s.TracePoints.begin(), s.TracePoints.end(),
                                            [](TPoint a, TPoint b) { return a.x < b.x; });
    auto [minY, maxY] = std::minmax_element(s.TracePoints.begin(), s.TracePoints.end(),
                                            [](TPoint a, TPoint b) { return a.y < b.y; });
    EXPECT_EQ(minX->x, 53);
    EXPECT_EQ(maxX->x, 452);
    EXPECT_EQ(minY->y, 103);
    EXPECT_EQ(maxY->y, 302);
}

TEST(Traces, PhasesAfterOneFrameToTheLastBit) {
    const TraceState s = Frame(0, 538, 437);
    // These phases are what SuccessiveFramesContinueTheFigure seeds into a fresh state to
    // reproduce the second frame.
    EXPECT_EQ(Bits(s.PhaseX), Bits(12.541921982999924));
    EXPECT_EQ(Bits(s.PhaseY), Bits(24.981244478999784));
}

TEST(Traces, FastestFigureKeepsTheHorizontalSine) {
    // Mode 9 keeps mode 0's x steps of 5 per point (257, 262, 267), but y moves 14 per point where
    // mode 0 moves 2 or 3.
    const TraceState s = Frame(9, 538, 437);
    EXPECT_EQ(s.TracePoints[0], (TPoint{257, 217}));
    EXPECT_EQ(s.TracePoints[1], (TPoint{262, 231}));
    EXPECT_EQ(s.TracePoints[2], (TPoint{267, 245}));
}

TEST(Traces, FirstPointAtTheWindowsPaintBoxSize) {
    // 469 by 292 is the paint box's client size in the window tests.
    EXPECT_EQ(Frame(0, 469, 292).TracePoints[0], (TPoint{224, 137}));
}

TEST(Traces, ProcessOnlyComputesTheUnityFigure) {
    const TraceState unity = Frame(0, 469, 292);
    // Mode 10 is "Process Only" in the window's list, and it must yield the same points and phases
    // as mode 0.
    const TraceState processOnly = Frame(10, 469, 292);
    EXPECT_EQ(unity.TracePoints, processOnly.TracePoints);
    EXPECT_EQ(unity.OverlayPoints, processOnly.OverlayPoints);
    EXPECT_EQ(Bits(unity.PhaseX), Bits(processOnly.PhaseX));
    EXPECT_EQ(Bits(unity.PhaseY), Bits(processOnly.PhaseY));
}

TEST(Traces, CaptionStartsFivePixelsAboveTheTrace) {
    const TraceState s = Frame(0, 538, 437);
    EXPECT_EQ(s.OverlayPoints[0], (TPoint{257, 200}));
}

TEST(Traces, ZeroSizePutsEveryPointAtTheOrigin) {
    // With a 0 by 0 size, every trace point collapses to the origin, and only the caption's fixed
    // offset remains: 5 pixels plus the scaled lift above y 0.
    const TraceState s = Frame(3, 0, 0);
    for (const TPoint& p : s.TracePoints)
        ASSERT_EQ(p, (TPoint{0, 0}));
    for (int q = 0; q < kOverlayLength; ++q) {
        // The same scaling as the generator: the table value times 1.5 in float, truncated toward
        // zero.
        const int32_t lift = int32_t(float(OverlayLiftTable[q]) * 1.5f);
        ASSERT_EQ(s.OverlayPoints[q], (TPoint{0, -5 - lift})) << "entry " << q;
    }
}

TEST(Traces, LiftLosesTheHalfOfAnOddLift) {
    struct Case {
        int32_t lift;
        int32_t pixels;
    };
    // Conversion to int32_t truncates toward zero, so an odd lift loses its half: 5 gives 7, and
    // -5 gives -7 rather than -8.
    for (Case c : {Case{0, 0}, Case{10, 15}, Case{5, 7}, Case{25, 37}, Case{-10, -15}, Case{-5, -7}})
        EXPECT_EQ(int32_t(float(c.lift) * 1.5f), c.pixels) << c.lift;
    // And the generator applies exactly that: each caption point sits 5 + L above its
    // trace point.
    const TraceState s = Frame(0, 538, 437);
    for (int q = 0; q < kOverlayLength; ++q) {
        // The step divided by 5, wrapped by kTraceLength, picks the trace point the caption
        // follows; for example, a step of 340 gives point 68.
        const int32_t j = (OverlayStepTable[q] / 5) % kTraceLength;
        const int32_t lift = int32_t(float(OverlayLiftTable[q]) * 1.5f);
        ASSERT_EQ(s.OverlayPoints[q].x, s.TracePoints[j].x);
        ASSERT_EQ(s.OverlayPoints[q].y, s.TracePoints[j].y - lift - 5);
    }
}

TEST(Traces, OverlayIndexStaysOnTheFirstStretch) {
    // The highest caption step reaches trace point 68 in figure 0 and 24 in figure 9.
    const int32_t highest = *std::max_element(OverlayStepTable.begin(), OverlayStepTable.end());
    // Integer division: the maximum step of 340 gives 340 / 5 = 68 and 340 / 14 = 24.
    EXPECT_EQ(highest / 5, 68);
    EXPECT_EQ(highest / 14, 24);
}

TEST(Traces, SuccessiveFramesContinueTheFigure) {
    // One state is carried through two calls, so the second call starts from the phases the first
    // one left.
    TraceState s;
    ComputeTraces(s, 0, 538, 437);
    const auto first = s.TracePoints;
    ComputeTraces(s, 0, 538, 437);
    EXPECT_NE(first, s.TracePoints);
    // Point 0 of the second frame is one step after point 512 of the first.
    TraceState twice;
    // Seeding only the phases reproduces the second frame, so nothing else the first call left in
    // the state affects the next frame's points.
    twice.PhaseX = 12.541921982999924;
    twice.PhaseY = 24.981244478999784;
    ComputeTraces(twice, 0, 538, 437);
    EXPECT_EQ(twice.TracePoints, s.TracePoints);
}

TEST(Traces, ProcessStateIsSharedAndAdvancesEveryCall) {
    // Traces() is process-wide state; the overload without a state argument advances it, here in
    // mode 1 (11 % 10).
    const double before = Traces().PhaseX;
    ComputeTraces(11 % 10, 100, 100);
    EXPECT_GT(Traces().PhaseX, before);
}

// Rules of the caption table: steps 0..340, forward at most 30 and back at most 10,
// lifts -10..25, first entry (0, 0) and last two (340, 0).
TEST(Caption, TableKeepsTheCaptionForm) {
    EXPECT_EQ(OverlayStepTable.front(), 0);
    EXPECT_EQ(OverlayLiftTable.front(), 0);
    for (int q : {kOverlayLength - 2, kOverlayLength - 1}) {
        EXPECT_EQ(OverlayStepTable[q], 340);
        EXPECT_EQ(OverlayLiftTable[q], 0);
    }
    for (int q = 0; q < kOverlayLength; ++q) {
        EXPECT_GE(OverlayStepTable[q], 0) << q;
        EXPECT_LE(OverlayStepTable[q], 340) << q;
        EXPECT_GE(OverlayLiftTable[q], -10) << q;
        EXPECT_LE(OverlayLiftTable[q], 25) << q;
        if (q > 0) {
            // A step may move back, which the diamonds below need (moves of +2, -2, -2, +2), but
            // never by more than 10.
            const int32_t move = OverlayStepTable[q] - OverlayStepTable[q - 1];
            EXPECT_LE(move, 30) << q;
            EXPECT_GE(move, -10) << q;
        }
    }
}

// Each dot is a diamond 4 units across and 4 high: bottom, right, top, left, bottom.
TEST(Caption, DotsAreSmallDiamonds) {
    int dots = 0;
    // q + 4 < kOverlayLength keeps the five-entry window inside the table.
    for (int q = 0; q + 4 < kOverlayLength; ++q) {
        const int32_t s = OverlayStepTable[q], l = OverlayLiftTable[q];
        const bool diamond = OverlayStepTable[q + 1] == s + 2 && OverlayLiftTable[q + 1] == l + 2 &&
                             OverlayStepTable[q + 2] == s && OverlayLiftTable[q + 2] == l + 4 &&
                             OverlayStepTable[q + 3] == s - 2 && OverlayLiftTable[q + 3] == l + 2 &&
                             OverlayStepTable[q + 4] == s && OverlayLiftTable[q + 4] == l;
        dots += diamond;
    }
    EXPECT_EQ(dots, 2); // "sinewave.test": the dot of the i and the full stop
}

// x87 fsin against glibc's sinl over many frames: the integer points are the same.
TEST(Traces, FastSineGivesTheSamePointsAsSinl) {
    // Over 5000 frames the phases keep growing, so any rounding difference between the two sines
    // would show up in the integer points.
    for (int mode : {0, 9}) {
        TraceState fast, reference;
        for (int frame = 0; frame < 5000; ++frame) {
            ComputeTraces(fast, mode, 538, 437);
            ComputeTracesWithSinl(reference, mode, 538, 437);
            ASSERT_EQ(fast.TracePoints, reference.TracePoints) << "mode " << mode << " frame " << frame;
        }
    }
}

TEST(Traces, PhasesOfADaysRunStillDrawInside) {
    TraceState s;
    // 1.08e9 over a day's 8.64e7 frames is 12.5 per frame, close to the 12.54 one frame adds;
    // PhaseY is twice that. Points must still land inside the 469 by 292 box.
    s.PhaseX = 1.08e9; // a day at 1000 frames per second
    s.PhaseY = 2.16e9;
    ComputeTraces(s, 4, 469, 292);
    for (const TPoint& p : s.TracePoints) {
        ASSERT_GE(p.x, 0);
        ASSERT_LT(p.x, 469);
        ASSERT_GE(p.y, 0);
        ASSERT_LT(p.y, 292);
    }
}

} // namespace
