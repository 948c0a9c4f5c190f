// The window as the program starts it, driven by its own loop alone: nothing else wakes
// the loop, so the clocks' own timing decides which ticks find it idle.
#include "platform/application.h"
#include "support/gui_test.h"
#include "ui/playground.h"
#include "waveform/traces.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace {

constexpr double kPhasePerFrame = 12.541921982999924; // PhaseX advance of one frame

TEST(Startup, AtTheFirstRateEveryTickOfTheIdleUpdateModesRendersAndPaints) {
    RequireDerivedFormResource = true;
    Application->CreateForm(Playground);
    TPlayground& w = *Playground;
    w.Show();
    ASSERT_TRUE(RunUntil([&] { return gtk_widget_is_drawable(w.Waveform->Widget()); }));
    RunFor(200);
    const FrameStatistics& s = w.Statistics();
    // Runs the loop, and nothing else, until count more ticks have come.
    const auto runTicks = [&](int count) {
        const int target = s.FrameCount + count;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(count + 2);
        while (s.FrameCount < target && std::chrono::steady_clock::now() < deadline)
            Application->RunPass();
        return s.FrameCount == target;
    };
    // The rate stays at the "1" it starts with: the clocks run as the description started them.
    for (int mode : {umClientUpdate, umServerUpdate}) {
        w.UpdateMode->SetItemIndex(mode);
        ASSERT_TRUE(runTicks(1)); // the paint a tick of the mode before requested is done
        const int paints = s.PaintCount;
        const double phase = Traces().PhaseX;
        ASSERT_TRUE(runTicks(4)) << mode;
        EXPECT_EQ(std::lround((Traces().PhaseX - phase) / kPhasePerFrame), 4) << mode;
        EXPECT_EQ(s.PaintCount, paints + 4) << mode;
    }
}

} // namespace
