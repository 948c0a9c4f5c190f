// The window as the program starts it, driven by its own loop alone: nothing else wakes
// the loop, so the clocks' own timing decides which ticks find it idle.
#include "platform/application.h"
#include "platform/sysutils.h"
#include "support/gui_test.h"
#include "support/playground_fixture.h"
#include "ui/playground.h"
#include "waveform/traces.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kPhasePerFrame = 12.541921982999924; // PhaseX advance of one frame
constexpr int64_t kSlowHandling = 5000000;            // nanoseconds

// Runs the loop, and nothing else, until done() holds or the deadline passes.
bool RunPassesUntil(const std::function<bool()>& done, std::chrono::seconds deadline) {
    const auto end = Clock::now() + deadline;
    while (!done() && Clock::now() < end)
        Application->RunPass();
    return done();
}

// Runs the loop alone until count more ticks have come; true when they did.
bool RunTicks(const TPlayground& w, int count) {
    const FrameStatistics& s = w.Statistics();
    const int target = s.FrameCount + count;
    RunPassesUntil([&] { return s.FrameCount >= target; }, std::chrono::seconds(count + 20));
    return s.FrameCount == target;
}

// Checks that each of count ticks that found the loop idle rendered one frame and painted
// it once. (A loaded machine may leave the loop busy when a tick falls due, with a display
// tick that fell due beside it: such a tick skips by design, and is not counted.)
void ExpectEveryIdleTickRendersAndPaints(TPlayground& w, int count) {
    const TNotifyEvent frameTick = w.Timer->OnTimer();
    int idle = 0, rendered = 0;
    w.Timer->SetOnTimer([&](TObject* sender) {
        const bool foundIdle = w.Statistics().IdleSeen;
        const double phase = Traces().PhaseX;
        const int paints = w.Statistics().PaintCount;
        frameTick(sender);
        if (!foundIdle)
            return;
        ++idle;
        rendered += std::lround((Traces().PhaseX - phase) / kPhasePerFrame) == 1 &&
                    w.Statistics().PaintCount == paints + 1;
    });
    const bool came = RunPassesUntil([&] { return idle >= count; }, std::chrono::seconds(300));
    w.Timer->SetOnTimer(frameTick);
    ASSERT_TRUE(came);
    EXPECT_EQ(rendered, idle);
}

TEST(Startup, AtTheFirstRateEveryTickOfTheIdleUpdateModesRendersAndPaints) {
    TPlayground& w = ShownPlayground();
    // The rate stays at the "1" it starts with: the clocks run as the description started them.
    for (int mode : {umClientUpdate, umServerUpdate}) {
        SCOPED_TRACE(mode);
        w.UpdateMode->SetItemIndex(mode);
        ASSERT_TRUE(RunTicks(w, 1)); // the paint a tick of the mode before requested is done
        ExpectEveryIdleTickRendersAndPaints(w, 4);
    }
}

// A rate picked right after a display tick restarts the frame clock a moment after the
// display clock's instant. Where their ticks coincide, the frame tick then falls due while
// the display tick is being handled, and must still find the loop idle as the display
// tick did. (A loaded machine may leave the loop busy when a tick falls due: such ticks
// skip by design, and are not counted here. It may also make the pick itself late, so that
// the two clocks no longer coincide: the rate is then picked again at a later display tick.)
TEST(Startup, AfterARatePickedRightAfterADisplayTickTheTicksThatCoincideWithItRender) {
    TPlayground& w = ShownPlayground();
    const TNotifyEvent displayTick = w.DisplayClock->OnTimer();
    const TNotifyEvent frameTick = w.Timer->OnTimer();
    struct Case {
        int mode;
        const char* rate;
        int coinciding; // ticks that coincide with a display tick, to be seen
    };
    // Each case changes the rate: a rate picked again leaves the clock as it runs.
    for (const Case c : {Case{umClientUpdate, "10", 2}, Case{umClientUpdate, "1", 3},
                         Case{umServerUpdate, "10", 2}, Case{umServerUpdate, "1", 3}}) {
        SCOPED_TRACE(std::string(w.UpdateMode->Items()[size_t(c.mode)]) + " at " + c.rate);
        w.UpdateMode->SetItemIndex(c.mode);
        int64_t picked = 0;      // monotonic nanoseconds, just after the frame clock restarted
        int64_t displayWake = 0; // monotonic nanoseconds
        bool displayFoundIdle = false;
        int coinciding = 0, coincidingRendered = 0;
        // A rate the case does not pick: picking it first makes the case's own pick a change.
        const char* otherRate = std::string_view(c.rate) == "2" ? "5" : "2";
        const auto pick = [&](const char* rate) {
            w.FrameRateSelector->SetText(rate);
            w.RateChange(w.FrameRateSelector);
        };
        w.DisplayClock->SetOnTimer([&](TObject* sender) {
            displayWake = MonotonicNanoseconds();
            displayFoundIdle = w.Statistics().IdleSeen;
            displayTick(sender);
            const int64_t period = int64_t(w.Timer->Interval()) * 1000000;
            const int64_t sinceFrameDue = picked ? (displayWake - picked) % period : 0;
            const int64_t untilFrameDue = period - sinceFrameDue;
            if (picked && untilFrameDue < kSlowHandling) {
                // A slow handling of the display tick: it lasts until the frame tick due
                // within the next few milliseconds has fallen due, however late this
                // wake-up came.
                while (MonotonicNanoseconds() < displayWake + untilFrameDue + kSlowHandling / 10) {
                }
            } else if (!picked || sinceFrameDue >= kSlowHandling) {
                // No frame tick is due about now: (re)start the frame clock here.
                if (picked)
                    pick(otherRate);
                pick(c.rate);
                picked = MonotonicNanoseconds();
            }
        });
        // Restarts the frame clock, which the pick restarts again.
        w.Timer->SetOnTimer([&](TObject* sender) {
            const int64_t now = MonotonicNanoseconds();
            const double phase = Traces().PhaseX;
            const int paints = w.Statistics().PaintCount;
            frameTick(sender);
            if (picked && displayFoundIdle && now - displayWake < 2 * kSlowHandling) {
                displayFoundIdle = false;
                ++coinciding;
                coincidingRendered += Traces().PhaseX != phase && w.Statistics().PaintCount == paints + 1;
            }
        });
        ASSERT_TRUE(RunPassesUntil([&] { return coinciding >= c.coinciding; },
                                   std::chrono::seconds(120)));
        EXPECT_EQ(coincidingRendered, coinciding);
    }
    w.DisplayClock->SetOnTimer(displayTick);
    w.Timer->SetOnTimer(frameTick);
}

} // namespace
