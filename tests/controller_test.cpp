// The window's behaviour, driven by its real clocks and by real X input.
#include <gtest/gtest.h> // before the X headers, which define None

#include "platform/application.h"
#include "platform/sysutils.h"
#include "support/gui_test.h"
#include "support/playground_fixture.h"
#include "waveform/renderer.h"
#include "waveform/traces.h"

#include <gtk/gtk.h>
#include <X11/keysym.h>

#include <chrono>
#include <cmath>

namespace {

constexpr double kPhasePerFrame = 12.541921982999924; // PhaseX advance of one frame

// Counters and rendered frames over a stretch of the run.
struct Tally {
    int frames = 0;   // clock ticks
    int paints = 0;   // paint-box paints
    int rendered = 0; // frames the engine computed
    int delivered = 0; // ticks the frame clock handed out
};

class Controller : public testing::Test {
protected:
    void SetUp() override {
        w = &ShownPlayground();
        SetPolicy(dpOff);
        SetUpdateMode(umServerRequest);
        if (DisplayModeIndex != 0) {
            w->DisplayMode->SetItemIndex(0);
            w->DisplayModeChange(w->DisplayMode);
        }
    }
    void TearDown() override { TypeRate("1"); }

    void SetUpdateMode(int mode) { w->UpdateMode->SetItemIndex(mode); }
    void SetPolicy(int policy) { w->WidgetMode->SetItemIndex(policy); }

    // Pastes a rate into the frame-rate list, as one edit.
    void TypeRate(const std::string& text) {
        PasteText(w->FrameRateSelector->EntryWidget(), text);
        ASSERT_TRUE(RunUntil([&] { return w->FrameRateSelector->Text() == text; }, 2000));
        RunFor(20);
    }

    Tally Measure(int ms) {
        const FrameStatistics& s = w->Statistics();
        const int frames = s.FrameCount, paints = s.PaintCount;
        const double phase = Traces().PhaseX;
        const uint64_t ticks = w->Timer->TicksDelivered();
        RunFor(ms);
        return {s.FrameCount - frames, s.PaintCount - paints,
                int(std::lround((Traces().PhaseX - phase) / kPhasePerFrame)),
                int(w->Timer->TicksDelivered() - ticks)};
    }

    TPlayground* w = nullptr;
};

TEST_F(Controller, ClientForcedPaintsEveryTickInsideIt) {
    TypeRate("50");
    SetUpdateMode(umClientForced);
    RunFor(100);
    const Tally t = Measure(600);
    EXPECT_GE(t.frames, 20);
    EXPECT_EQ(t.frames, t.delivered); // every tick delivered is counted, once
    EXPECT_EQ(t.rendered, t.frames);
    EXPECT_GE(t.paints, t.frames);
    EXPECT_LE(t.paints, t.frames + 1);
}

TEST_F(Controller, ClientAndServerUpdateRenderEveryTickThatFindsTheLoopIdle) {
    TypeRate("50");
    for (int mode : {umClientUpdate, umServerUpdate}) {
        SetUpdateMode(mode);
        RunFor(100);
        const Tally t = Measure(500);
        EXPECT_GE(t.frames, 15) << mode;
        // A light load: nearly every tick comes while the loop waits, so it renders (one
        // that meets the loop busy with another event skips its frame).
        EXPECT_GE(t.rendered, t.frames * 3 / 4) << mode;
        EXPECT_LE(t.rendered, t.frames) << mode;
        EXPECT_GE(t.paints, t.rendered) << mode;
        EXPECT_LE(t.paints, t.rendered + 1) << mode;
    }
}

// Keeps the loop busy until the deadline, so that it never goes idle; notes the load
// shown on the way.
struct Busy {
    std::chrono::steady_clock::time_point deadline;
    const FrameStatistics* stats;
    double lastLoad = 0;
    static gboolean Work(gpointer self) {
        auto* busy = static_cast<Busy*>(self);
        busy->lastLoad = busy->stats->LoadPercent;
        return std::chrono::steady_clock::now() < busy->deadline ? G_SOURCE_CONTINUE
                                                                 : G_SOURCE_REMOVE;
    }
};

TEST_F(Controller, UpdateModesThatWaitForIdleSkipTicksOfABusyLoop) {
    TypeRate("100");
    for (int mode : {umClientUpdate, umServerUpdate}) {
        SetUpdateMode(mode);
        RunFor(50);
        const FrameStatistics& s = w->Statistics();
        const int frames = s.FrameCount, paints = s.PaintCount;
        const double phase = Traces().PhaseX;
        Busy busy{std::chrono::steady_clock::now() + std::chrono::milliseconds(1300), &s};
        // Always ready, below the clocks' priority: ticks still come, idle never does.
        g_idle_add_full(TTimer::kPriority + 5, Busy::Work, &busy, nullptr);
        // The busy source holds the loop in its first step until the deadline.
        RunUntil([&] { return std::chrono::steady_clock::now() >= busy.deadline; }, 3000);
        EXPECT_GE(s.FrameCount - frames, 80) << mode; // ticks are counted
        EXPECT_LE(std::fabs(Traces().PhaseX - phase), kPhasePerFrame * 2) << mode;
        EXPECT_LE(s.PaintCount - paints, 1) << mode;
        // The countdown forced the load to 100 after N + 1 = 101 ticks without idle.
        EXPECT_EQ(busy.lastLoad, 100.0) << mode;
        RunFor(50);
    }
}

TEST_F(Controller, NoRefreshRendersButNeverPaints) {
    TypeRate("50");
    SetUpdateMode(umNoRefresh);
    RunFor(100);
    const Tally t = Measure(500);
    EXPECT_GE(t.frames, 15);
    EXPECT_EQ(t.rendered, t.frames);
    EXPECT_EQ(t.paints, 0);
}

TEST_F(Controller, ServerRequestNeverPaintsMoreOftenThanItRenders) {
    TypeRate("100");
    SetUpdateMode(umServerRequest);
    RunFor(100);
    const Tally t = Measure(500);
    EXPECT_GE(t.frames, 30);
    EXPECT_EQ(t.rendered, t.frames);
    EXPECT_GT(t.paints, 0);
    EXPECT_LE(t.paints, t.rendered + 1);
}

TEST_F(Controller, TextTypedIntoTheUpdateModeListRendersWithoutRefresh) {
    TypeRate("50");
    FocusWidget(w->UpdateMode->EntryWidget());
    SelectAll(w->UpdateMode->EntryWidget());
    TypeText("x");
    ASSERT_EQ(w->UpdateMode->ItemIndex(), -1);
    RunFor(100);
    const Tally t = Measure(400);
    EXPECT_GE(t.frames, 10);
    EXPECT_EQ(t.rendered, t.frames);
    EXPECT_EQ(t.paints, 0);
}

TEST_F(Controller, FastWritesEachFigureAtOnce) {
    TypeRate("50");
    SetPolicy(dpFast);
    SetUpdateMode(umClientForced);
    const FrameStatistics& s = w->Statistics();
    // Right after any pass the read-outs show the current figures, not those of a second ago.
    for (int i = 0; i < 5; ++i) {
        RunFor(60);
        EXPECT_EQ(w->FrameCountEdit->Text(), IntToStr(s.FrameCount));
        EXPECT_EQ(w->OnPaintEdit->Text(), IntToStr(s.PaintCount));
        EXPECT_EQ(w->FrameRateReport->Text(), FormatWhole(s.PaintRate, " Hz"));
    }
    const TPoint box = ScreenOrigin(*w->Waveform);
    MovePointer(box.x + 50, box.y + 50);
    MovePointer(box.x + 60, box.y + 55);
    RunFor(50);
    EXPECT_EQ(w->OnMouseMoveEdit->Text(), IntToStr(s.MoveCount));
}

TEST_F(Controller, SlowWritesOnlyAtTheDisplayTick) {
    TypeRate("50");
    SetPolicy(dpSlow);
    WaitForDisplayTick();
    w->ResetClick(w->Reset);
    RunFor(400); // well before the next display tick
    EXPECT_GT(w->Statistics().FrameCount, 5);
    EXPECT_EQ(w->FrameCountEdit->Text(), "0");
    EXPECT_EQ(w->OnPaintEdit->Text(), "0");
    WaitForDisplayTick();
    EXPECT_NE(w->FrameCountEdit->Text(), "0");
    EXPECT_NE(w->OnPaintEdit->Text(), "0");
}

TEST_F(Controller, ResetUnderOffZeroesTheCountersAndNothingElseIsWritten) {
    TypeRate("50");
    SetPolicy(dpSlow);
    WaitForDisplayTick();
    SetPolicy(dpOff);
    const std::string rate = w->FrameRateReport->Text();
    const std::string load = w->IdleEdit->Text();
    const double paintRate = w->Statistics().PaintRate;
    const TPoint button = ScreenOrigin(*w->Reset);
    Click(button.x + 30, button.y + 10);
    ASSERT_TRUE(RunUntil([&] { return w->FrameCountEdit->Text() == "0"; }, 2000));
    for (TEdit* e : {w->FrameCountEdit, w->OnMouseMoveEdit, w->OnPaintEdit, w->OnFormPaintEdit})
        EXPECT_EQ(e->Text(), "0") << e->Name();
    EXPECT_LT(w->Statistics().FrameCount, 5);
    EXPECT_EQ(w->Statistics().PaintRate > 0, paintRate > 0); // estimates kept
    RunFor(1200); // a display tick passes; under "Off" it writes nothing
    EXPECT_EQ(w->FrameCountEdit->Text(), "0");
    EXPECT_EQ(w->FrameRateReport->Text(), rate);
    EXPECT_EQ(w->IdleEdit->Text(), load);
}

TEST_F(Controller, TypedLetterInTheRateListReportsAndKeepsTheClock) {
    TypeRate("20");
    ASSERT_TRUE(w->Timer->Enabled());
    ASSERT_EQ(w->Timer->Interval(), 50u);
    const double depth = w->Statistics().AverageCount;
    ReportAnswer answer(XK_Return);
    answer.Arm();
    FocusWidget(w->FrameRateSelector->EntryWidget());
    SelectAll(w->FrameRateSelector->EntryWidget());
    TypeText("x");
    ASSERT_TRUE(RunUntil([&] { return answer.Answered(); }, 3000));
    RunFor(100);
    EXPECT_EQ(answer.title, "Tamrix Display");
    EXPECT_EQ(answer.message, "\"x\" is an invalid integer");
    EXPECT_TRUE(w->Timer->Enabled());
    EXPECT_EQ(w->Timer->Interval(), 50u);
    EXPECT_EQ(w->Statistics().AverageCount, depth);
    EXPECT_EQ(Application->IdleLock(), 0);
}

TEST_F(Controller, RateZeroStopsTheFrameClockWhilePaintsAreCounted) {
    TypeRate("0");
    EXPECT_FALSE(w->Timer->Enabled());
    EXPECT_EQ(w->Statistics().AverageCount, 1.0); // N kept from before ("1")
    const Tally idle = Measure(300);
    EXPECT_EQ(idle.frames, 0);
    const int paints = w->Statistics().PaintCount;
    w->DisplayModeChange(w->DisplayMode); // a paint requested for another reason
    EXPECT_TRUE(RunUntil([&] { return w->Statistics().PaintCount > paints; }));
    // Above 1000: enabled but never ticking, with N and the rate seeded.
    TypeRate("1500");
    EXPECT_TRUE(w->Timer->Enabled());
    EXPECT_EQ(w->Timer->Interval(), 0u);
    EXPECT_EQ(w->Statistics().AverageCount, 1500.0);
    EXPECT_EQ(Measure(200).frames, 0);
    TypeRate("-3");
    EXPECT_FALSE(w->Timer->Enabled());
}

TEST_F(Controller, TextTypedIntoTheDisplayModeListKeepsTheModeAndRepaints) {
    TypeRate("0");
    w->DisplayMode->SetItemIndex(4);
    w->DisplayModeChange(w->DisplayMode);
    RunFor(100);
    const int paints = w->Statistics().PaintCount;
    const double phase = Traces().PhaseX;
    FocusWidget(w->DisplayMode->EntryWidget());
    SelectAll(w->DisplayMode->EntryWidget());
    TypeText("q");
    EXPECT_TRUE(RunUntil([&] { return w->Statistics().PaintCount > paints; }));
    EXPECT_EQ(DisplayModeIndex, 4);
    EXPECT_GT(Traces().PhaseX, phase);
}

TEST_F(Controller, PickingAFigureWithTheKeyboardSelectsItAndRepaints) {
    TypeRate("0");
    FocusWidget(w->DisplayMode->EntryWidget());
    for (int figure = 1; figure <= 3; ++figure) {
        const int paints = w->Statistics().PaintCount;
        PressKey(XK_Down);
        ASSERT_TRUE(RunUntil([&] { return DisplayModeIndex == figure; }, 2000)) << figure;
        EXPECT_EQ(w->DisplayMode->ItemIndex(), figure);
        EXPECT_TRUE(RunUntil([&] { return w->Statistics().PaintCount > paints; }));
    }
    EXPECT_EQ(w->DisplayMode->Text(), "Jellybaby");
    for (int figure = 2; figure >= 0; --figure) {
        PressKey(XK_Up);
        ASSERT_TRUE(RunUntil([&] { return DisplayModeIndex == figure; }, 2000)) << figure;
    }
}

TEST_F(Controller, RepaintOnlyShowsTheSameFrameAgainAndAgain) {
    TypeRate("50");
    SetUpdateMode(umServerRequest);
    RunFor(100);
    w->DisplayMode->SetItemIndex(kRepaintOnly);
    w->DisplayModeChange(w->DisplayMode);
    RunFor(100);
    const double phase = Traces().PhaseX;
    const Pixels first = ReadPixels(w->WavePanel->Widget()->window, Rect(2, 2, 471, 294));
    const Tally t = Measure(300);
    EXPECT_GT(t.paints, 5);
    EXPECT_EQ(Traces().PhaseX, phase);
    const Pixels later = ReadPixels(w->WavePanel->Widget()->window, Rect(2, 2, 471, 294));
    EXPECT_EQ(first.colours, later.colours);
    int yellow = 0;
    for (TColor c : later.colours)
        yellow += c == clYellow;
    EXPECT_GT(yellow, 100); // it is a frame with its trace, not a blank panel
}

TEST_F(Controller, ResizeRendersAtTheNewSize) {
    TypeRate("0");
    gtk_window_resize(GTK_WINDOW(w->Widget()), 586, 414);
    ASSERT_TRUE(RunUntil([&] { return FrameWidth == 569; }));
    EXPECT_EQ(FrameHeight, 292);
    EXPECT_EQ(FrameBitmap->Width(), 570);
    // The next paint shows it, out to the new right edge.
    w->Waveform->Invalidate();
    RunFor(100);
    const Pixels p = ReadPixels(w->WavePanel->Widget()->window, Rect(2, 2, 571, 294));
    EXPECT_EQ(Hex(p.At(568, 100)), Hex(RGBToColor(32, 32, 32)));
    EXPECT_EQ(Hex(p.At(564, 100)), Hex(RGBToColor(60, 60, 60)));
    gtk_window_resize(GTK_WINDOW(w->Widget()), 486, 414);
    ASSERT_TRUE(RunUntil([&] { return FrameWidth == 469; }));
}

TEST_F(Controller, RapidResizingAtTheHighestRateEndsWithAFrameOfTheFinalSize) {
    TypeRate("1000");
    SetUpdateMode(umClientForced);
    const int reports = Application->ReportsShown();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (int step = 0; std::chrono::steady_clock::now() < end; ++step) {
        gtk_window_resize(GTK_WINDOW(w->Widget()), step % 2 ? 1400 : 484, step % 2 ? 900 : 414);
        RunFor(15);
    }
    gtk_window_resize(GTK_WINDOW(w->Widget()), 700, 500);
    ASSERT_TRUE(RunUntil([&] { return w->Waveform->Width() == 683; }));
    RunFor(100);
    EXPECT_EQ(FrameWidth, 683);
    EXPECT_EQ(FrameHeight, 378);
    EXPECT_EQ(Application->ReportsShown(), reports);
    const Pixels p = ReadPixels(w->WavePanel->Widget()->window, Rect(2, 2, 685, 380));
    EXPECT_EQ(Hex(p.At(678, 200)), Hex(RGBToColor(60, 60, 60))); // the frame line at W - 5
    TypeRate("0");
    gtk_window_resize(GTK_WINDOW(w->Widget()), 486, 414);
    ASSERT_TRUE(RunUntil([&] { return FrameWidth == 469; }));
}

TEST_F(Controller, ManyErrorReportsLeaveNoIdleLockBehind) {
    TypeRate("50");
    for (int i = 0; i < 15; ++i) {
        ReportAnswer answer(i % 2 ? XK_Return : XK_Escape);
        answer.Arm();
        FocusWidget(w->FrameRateSelector->EntryWidget());
        PasteText(w->FrameRateSelector->EntryWidget(), "bad");
        ASSERT_TRUE(RunUntil([&] { return answer.Answered(); }, 3000)) << i;
        RunFor(30);
        ASSERT_EQ(Application->IdleLock(), 0) << i;
    }
    // Idle notifications resume: the load estimate moves again and modes 1 and 2 render.
    SetUpdateMode(umClientUpdate);
    RunFor(100);
    const Tally t = Measure(400);
    EXPECT_GT(t.rendered, 5);
    EXPECT_TRUE(w->Timer->Enabled());
}

TEST_F(Controller, MovesCountOverTheWindowAndThePaintBoxOnly) {
    TypeRate("0");
    const FrameStatistics& s = w->Statistics();
    const TPoint edit = ScreenOrigin(*w->IdleEdit);
    MovePointer(edit.x + 10, edit.y + 10);
    RunFor(50);
    int before = s.MoveCount;
    MovePointer(edit.x + 20, edit.y + 12);
    MovePointer(edit.x + 30, edit.y + 14);
    RunFor(50);
    EXPECT_EQ(s.MoveCount, before); // the edit field's moves are its own
    const TPoint box = ScreenOrigin(*w->Waveform);
    MovePointer(box.x + 100, box.y + 100);
    RunFor(50);
    before = s.MoveCount;
    MovePointer(box.x + 110, box.y + 100);
    MovePointer(box.x + 120, box.y + 100);
    RunFor(50);
    EXPECT_EQ(s.MoveCount, before + 2);
    const TPoint window = ScreenOrigin(*w);
    MovePointer(window.x + 5, window.y + 105); // bare window, left of the panel
    RunFor(50);
    before = s.MoveCount;
    MovePointer(window.x + 4, window.y + 106);
    RunFor(50);
    EXPECT_EQ(s.MoveCount, before + 1);
}

TEST_F(Controller, WindowPaintsAreCounted) {
    const int before = w->Statistics().FormPaintCount;
    gdk_window_invalidate_rect(w->Widget()->window, nullptr, FALSE);
    EXPECT_TRUE(RunUntil([&] { return w->Statistics().FormPaintCount == before + 1; }));
}

TEST_F(Controller, HostileRatesSetAValidRateOrReportTheConversionError) {
    struct Case {
        std::string text;
        int rate; // 0: refused with the conversion error
    };
    const Case cases[] = {{"+5", 5},
                          {"007", 7},
                          {"2147483647", 2147483647},
                          {"-0", -1},
                          {" ", 0},
                          {" 5", 0},
                          {"1e3", 0},
                          {"0x10", 0},
                          {"2147483648", 0},
                          {"-2147483649", 0},
                          {"99999999999999999999", 0},
                          {"\xd9\xa1\xd9\xa2", 0}, // Arabic-Indic digits
                          {"5\t", 0},
                          {std::string(4000, '7'), 0}};
    for (const Case& c : cases) {
        TypeRate("2");
        const double depth = w->Statistics().AverageCount;
        const int reports = Application->ReportsShown();
        ReportAnswer answer(XK_Return);
        answer.Arm();
        PasteText(w->FrameRateSelector->EntryWidget(), c.text);
        if (c.rate == 0) {
            ASSERT_TRUE(RunUntil([&] { return answer.Answered(); }, 3000)) << c.text;
            RunFor(50);
            EXPECT_EQ(answer.message, "\"" + c.text + "\" is an invalid integer");
            EXPECT_EQ(w->Statistics().AverageCount, depth) << c.text;
            EXPECT_TRUE(w->Timer->Enabled()) << c.text;
            EXPECT_EQ(w->Timer->Interval(), 500u) << c.text;
        } else {
            RunFor(100);
            EXPECT_EQ(Application->ReportsShown(), reports) << c.text;
            if (c.rate > 0) {
                EXPECT_EQ(w->Statistics().AverageCount, double(c.rate)) << c.text;
                EXPECT_TRUE(w->Timer->Enabled()) << c.text;
            } else {
                EXPECT_FALSE(w->Timer->Enabled()) << c.text;
            }
        }
        EXPECT_EQ(Application->IdleLock(), 0);
    }
}

} // namespace
