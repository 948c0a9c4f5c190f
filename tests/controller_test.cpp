// The window's behaviour, driven by its real clocks and by real X input.
#include <gtest/gtest.h> // before the X headers, which define None

#include "platform/application.h"
#include "platform/faults.h"
#include "platform/sysutils.h"
#include "support/gui_test.h"
#include "support/playground_fixture.h"
#include "waveform/renderer.h"
#include "waveform/traces.h"

#include <gtk/gtk.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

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
        ASSERT_TRUE(RunUntil([&] { return w->FrameRateSelector->Text() == text; }));
        RunFor(20);
    }

    // What the window did until enough() held of the tally so far; a loaded machine only
    // makes that take longer. A tally that never gets there fails the test.
    Tally MeasureUntil(const std::function<bool(const Tally&)>& enough) {
        const FrameStatistics& s = w->Statistics();
        const int frames = s.FrameCount, paints = s.PaintCount;
        const double phase = Traces().PhaseX;
        const uint64_t ticks = w->Timer->TicksDelivered();
        const auto sofar = [&] {
            return Tally{s.FrameCount - frames, s.PaintCount - paints,
                         int(std::lround((Traces().PhaseX - phase) / kPhasePerFrame)),
                         int(w->Timer->TicksDelivered() - ticks)};
        };
        EXPECT_TRUE(RunUntil([&] { return enough(sofar()); })) << "the window stopped";
        return sofar();
    }
    Tally MeasureFrames(int frames) {
        return MeasureUntil([frames](const Tally& t) { return t.frames >= frames; });
    }
    // What the window did in a stretch in which nothing at all should happen.
    Tally MeasureQuiet(int ms) {
        return MeasureUntil([end = std::chrono::steady_clock::now() +
                                   std::chrono::milliseconds(ms)](const Tally&) {
            return std::chrono::steady_clock::now() >= end;
        });
    }

    TPlayground* w = nullptr;
};

TEST_F(Controller, ClientForcedPaintsEveryTickInsideIt) {
    TypeRate("50");
    SetUpdateMode(umClientForced);
    RunFor(100);
    const Tally t = MeasureFrames(20);
    EXPECT_EQ(t.frames, t.delivered); // every tick delivered is counted, once
    EXPECT_EQ(t.rendered, t.frames);
    EXPECT_GE(t.paints, t.frames);
    EXPECT_LE(t.paints, t.frames + 1);
}

TEST_F(Controller, ClientAndServerUpdateRenderEveryTickThatFindsTheLoopIdle) {
    TypeRate("50");
    const TNotifyEvent frameTick = w->Timer->OnTimer();
    for (int mode : {umClientUpdate, umServerUpdate}) {
        SetUpdateMode(mode);
        RunFor(100);
        // Which ticks find the loop idle is the machine's affair (a loaded one meets more
        // of them busy); each that does renders and paints once, each other skips.
        int idleTicks = 0;
        w->Timer->SetOnTimer([&](TObject* sender) {
            idleTicks += w->Statistics().IdleSeen;
            frameTick(sender);
        });
        const FrameStatistics& s = w->Statistics();
        const int frames = s.FrameCount, paints = s.PaintCount;
        const double phase = Traces().PhaseX;
        // Until some tick has found the loop idle, however many a loaded machine meets busy.
        const bool seen = RunUntil([&] { return s.FrameCount - frames >= 20 && idleTicks >= 1; });
        w->Timer->SetOnTimer(frameTick);
        ASSERT_TRUE(seen) << mode << ": " << idleTicks << " idle ticks";
        const int rendered = int(std::lround((Traces().PhaseX - phase) / kPhasePerFrame));
        EXPECT_EQ(rendered, idleTicks) << mode;
        EXPECT_GE(s.PaintCount - paints, rendered) << mode;
        EXPECT_LE(s.PaintCount - paints, rendered + 1) << mode;
    }
}

// Keeps the loop busy until the clock has ticked up to a count, so that it never goes
// idle meanwhile; notes the load shown on the way.
struct Busy {
    int untilFrame;
    const FrameStatistics* stats;
    double lastLoad = 0;
    bool done = false;
    static gboolean Work(gpointer self) {
        auto* busy = static_cast<Busy*>(self);
        busy->lastLoad = busy->stats->LoadPercent;
        busy->done = busy->stats->FrameCount >= busy->untilFrame;
        return busy->done ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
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
        // Past the N + 1 = 101 ticks without idle that force the load to 100.
        Busy busy{frames + 110, &s};
        // Always ready, below the clocks' priority: ticks still come, idle never does.
        g_idle_add_full(TTimer::kPriority + 5, Busy::Work, &busy, nullptr);
        // The busy source holds the loop in its first step until the ticks are in.
        const bool counted = RunUntil([&] { return busy.done; }); // ticks are counted
        if (!counted)
            g_source_remove_by_user_data(&busy);
        ASSERT_TRUE(counted) << mode;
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
    const Tally t = MeasureFrames(15);
    EXPECT_EQ(t.rendered, t.frames);
    EXPECT_EQ(t.paints, 0);
}

TEST_F(Controller, ServerRequestNeverPaintsMoreOftenThanItRenders) {
    TypeRate("100");
    SetUpdateMode(umServerRequest);
    RunFor(100);
    const Tally t = MeasureFrames(30);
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
    const Tally t = MeasureFrames(10);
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
    // Between two display ticks frames are counted and the read-outs stay as the reset
    // left them; a loaded machine may need a few display ticks to count enough of them.
    const FrameStatistics& s = w->Statistics();
    bool counted = false;
    while (!counted) {
        w->ResetClick(w->Reset);
        const uint64_t ticks = w->DisplayClock->TicksDelivered();
        ASSERT_TRUE(RunUntil([&] {
            if (w->DisplayClock->TicksDelivered() != ticks)
                return true;
            EXPECT_EQ(w->FrameCountEdit->Text(), "0");
            EXPECT_EQ(w->OnPaintEdit->Text(), "0");
            return counted = s.FrameCount > 5;
        }));
        ASSERT_FALSE(HasFailure());
    }
    WaitForDisplayTick();
    EXPECT_NE(w->FrameCountEdit->Text(), "0");
    EXPECT_NE(w->OnPaintEdit->Text(), "0");
}

// Only "Slow" lets the display clock write, and then all six read-outs; text typed into
// the policy list selects no policy, even when it reads as one.
TEST_F(Controller, TheDisplayTickWritesTheReadOutsUnderSlowAlone) {
    TypeRate("0"); // no frame ticks, so nothing but the display tick could write
    const std::vector<TEdit*> readOuts = {w->FrameCountEdit, w->IdleEdit,        w->OnPaintEdit,
                                          w->FrameRateReport, w->OnMouseMoveEdit, w->OnFormPaintEdit};
    struct Case {
        const char* policy;
        bool typed;
        int written;
    };
    for (const Case c : {Case{"Slow", false, 6}, Case{"Fast", false, 0}, Case{"Off", false, 0},
                         Case{"Slow", true, 0}}) {
        SCOPED_TRACE(std::string(c.policy) + (c.typed ? " typed" : " picked"));
        if (c.typed) {
            PasteText(w->WidgetMode->EntryWidget(), c.policy);
            ASSERT_TRUE(RunUntil([&] { return w->WidgetMode->Text() == c.policy; }));
            ASSERT_EQ(w->WidgetMode->ItemIndex(), -1);
        } else {
            w->WidgetMode->SetText(c.policy);
            ASSERT_EQ(w->WidgetMode->Items()[size_t(w->WidgetMode->ItemIndex())], c.policy);
        }
        RunFor(20);
        for (TEdit* e : readOuts)
            e->SetText("-");
        const uint64_t ticks = w->DisplayClock->TicksDelivered();
        ASSERT_TRUE(RunUntil([&] { return w->DisplayClock->TicksDelivered() > ticks; }));
        ASSERT_EQ(w->DisplayClock->TicksDelivered(), ticks + 1);
        int written = 0;
        for (TEdit* e : readOuts)
            written += e->Text() != "-";
        EXPECT_EQ(written, c.written);
    }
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
    ASSERT_TRUE(RunUntil([&] { return w->FrameCountEdit->Text() == "0"; }));
    for (TEdit* e : {w->FrameCountEdit, w->OnMouseMoveEdit, w->OnPaintEdit, w->OnFormPaintEdit})
        EXPECT_EQ(e->Text(), "0") << e->Name();
    EXPECT_LT(w->Statistics().FrameCount, 5);
    EXPECT_EQ(w->Statistics().PaintRate > 0, paintRate > 0); // estimates kept
    const uint64_t ticks = w->DisplayClock->TicksDelivered();
    ASSERT_TRUE(RunUntil([&] { return w->DisplayClock->TicksDelivered() > ticks; }));
    // A display tick has passed; under "Off" it wrote nothing.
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
    ASSERT_TRUE(RunUntil([&] { return answer.Answered(); }));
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
    const Tally idle = MeasureQuiet(300);
    EXPECT_EQ(idle.frames, 0);
    const int paints = w->Statistics().PaintCount;
    w->DisplayModeChange(w->DisplayMode); // a paint requested for another reason
    EXPECT_TRUE(RunUntil([&] { return w->Statistics().PaintCount > paints; }));
    // Above 1000: enabled but never ticking, with N and the rate seeded.
    TypeRate("1500");
    EXPECT_TRUE(w->Timer->Enabled());
    EXPECT_EQ(w->Timer->Interval(), 0u);
    EXPECT_EQ(w->Statistics().AverageCount, 1500.0);
    EXPECT_EQ(MeasureQuiet(200).frames, 0);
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
        ASSERT_TRUE(RunUntil([&] { return DisplayModeIndex == figure; })) << figure;
        EXPECT_EQ(w->DisplayMode->ItemIndex(), figure);
        EXPECT_TRUE(RunUntil([&] { return w->Statistics().PaintCount > paints; }));
    }
    EXPECT_EQ(w->DisplayMode->Text(), "Jellybaby");
    for (int figure = 2; figure >= 0; --figure) {
        PressKey(XK_Up);
        ASSERT_TRUE(RunUntil([&] { return DisplayModeIndex == figure; })) << figure;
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
    const Tally t = MeasureUntil([](const Tally& sofar) { return sofar.paints > 5; });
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
        ASSERT_TRUE(RunUntil([&] { return answer.Answered(); })) << i;
        RunFor(30);
        ASSERT_EQ(Application->IdleLock(), 0) << i;
    }
    // Idle notifications resume: the load estimate moves again and modes 1 and 2 render.
    SetUpdateMode(umClientUpdate);
    RunFor(100);
    const Tally t = MeasureUntil([](const Tally& sofar) { return sofar.rendered > 5; });
    EXPECT_GT(t.rendered, 5);
    EXPECT_TRUE(w->Timer->Enabled());
}

TEST_F(Controller, MovesCountOverTheWindowAndThePaintBoxOnly) {
    TypeRate("0");
    const FrameStatistics& s = w->Statistics();
    const TPoint edit = ScreenOrigin(*w->IdleEdit);
    MovePointer(edit.x + 10, edit.y + 10);
    Settle(); // the server has made the moves' events and the loop has handled them
    int before = s.MoveCount;
    MovePointer(edit.x + 20, edit.y + 12);
    MovePointer(edit.x + 30, edit.y + 14);
    Settle();
    EXPECT_EQ(s.MoveCount, before); // the edit field's moves are its own
    const TPoint box = ScreenOrigin(*w->Waveform);
    MovePointer(box.x + 100, box.y + 100);
    Settle();
    before = s.MoveCount;
    MovePointer(box.x + 110, box.y + 100);
    MovePointer(box.x + 120, box.y + 100);
    Settle();
    EXPECT_EQ(s.MoveCount, before + 2);
    const TPoint window = ScreenOrigin(*w);
    MovePointer(window.x + 5, window.y + 105); // bare window, left of the panel
    Settle();
    before = s.MoveCount;
    MovePointer(window.x + 4, window.y + 106);
    Settle();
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
        if (c.rate != 0) { // taken: the list holds it once the paste has come through
            ASSERT_TRUE(RunUntil([&] { return w->FrameRateSelector->Text() == c.text; })) << c.text;
        }
        if (c.rate == 0) {
            ASSERT_TRUE(RunUntil([&] { return answer.Answered(); })) << c.text;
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

// Frame ticks that each take three intervals, until the deadline: the clock is always
// due and the loop never goes idle. Notes what the window did meanwhile.
// Ticks that each take 3 ms, at 1000 per second: the clock is always due, so the
// toolkit's redraw never finds the loop free and only the repaint bound serves the window.
struct Overload {
    static constexpr int kFrames = 400;
    TNotifyEvent frameTick;
    const TPlayground* w;
    int firstFrame = 0;
    bool over = false;
    int paints = 0;                // at the end
    int32_t width = 0;             // the paint box's width at the end
    int ticksSincePaint = 0, mostTicksBetweenPaints = 0;
    int lastPaintCount = 0;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    double seconds = 0;
    void Tick(TObject* sender) {
        frameTick(sender);
        if (over)
            return;
        const FrameStatistics& s = w->Statistics();
        if (s.PaintCount != lastPaintCount) {
            lastPaintCount = s.PaintCount;
            ticksSincePaint = 0;
        }
        mostTicksBetweenPaints = std::max(mostTicksBetweenPaints, ++ticksSincePaint);
        if (s.FrameCount - firstFrame >= kFrames) {
            over = true;
            paints = s.PaintCount;
            width = FrameWidth;
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
                          .count();
            return;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3);
        while (std::chrono::steady_clock::now() < until) {
        }
    }
};

TEST_F(Controller, ServerRequestCoalescesRequestsWhenPaintingCannotKeepUp) {
    TypeRate("1000");
    SetUpdateMode(umServerRequest);
    RunFor(100);
    const FrameStatistics& s = w->Statistics();
    const TNotifyEvent frameTick = w->Timer->OnTimer();
    Overload load{frameTick, w, s.FrameCount};
    load.lastPaintCount = s.PaintCount;
    const int paints = s.PaintCount;
    w->Timer->SetOnTimer([&](TObject* sender) { load.Tick(sender); });
    gtk_window_resize(GTK_WINDOW(w->Widget()), 700, 500); // made under the load
    ASSERT_TRUE(RunUntil([&] { return load.over; }));
    w->Timer->SetOnTimer(frameTick);
    const int paintsUnderLoad = load.paints - paints;
    // One paint serves the requests of many ticks: at most one per 100 ms bound, however
    // slowly a loaded machine lets the ticks come.
    EXPECT_LE(paintsUnderLoad, int(load.seconds * 10) + 2);
    // ...yet the window is served: 100 ms holds at most 34 ticks of 3 ms.
    EXPECT_GE(paintsUnderLoad, 1);
    EXPECT_LE(load.mostTicksBetweenPaints, 36);
    // Resizing still came before the ticks: the frames were made at the new size.
    EXPECT_EQ(load.width, 683);
    TypeRate("0");
    gtk_window_resize(GTK_WINDOW(w->Widget()), 486, 414);
    ASSERT_TRUE(RunUntil([&] { return FrameWidth == 469; }));
}

TEST_F(Controller, APartialExposeShowsTheWholeLatestFrame) {
    TypeRate("50");
    SetUpdateMode(umNoRefresh);
    w->Waveform->Invalidate();
    RunFor(300); // frames are rendered, and the screen keeps an older one
    TypeRate("0");
    const int paints = w->Statistics().PaintCount;
    GdkWindow* panel = w->WavePanel->Widget()->window;
    const GtkAllocation& box = w->Waveform->Widget()->allocation;
    GdkRectangle corner{box.x + 100, box.y + 100, 20, 20};
    gdk_window_invalidate_rect(panel, &corner, FALSE);
    ASSERT_TRUE(RunUntil([&] { return w->Statistics().PaintCount > paints; }));
    Settle();
    const Pixels frame = ReadPixels(FrameBitmap->Canvas().Drawable(),
                                    Rect(0, 0, FrameWidth, FrameHeight));
    const Pixels screen = ReadPixels(panel, Rect(box.x, box.y, box.x + FrameWidth,
                                                 box.y + FrameHeight));
    ASSERT_EQ(screen.colours.size(), frame.colours.size());
    int differing = 0;
    for (size_t i = 0; i < frame.colours.size(); ++i)
        differing += frame.colours[i] != screen.colours[i];
    EXPECT_EQ(differing, 0);
}

TEST_F(Controller, AFrameThatFailsToRenderIsNeitherRefreshedNorCounted) {
    TypeRate("20");
    SetUpdateMode(umClientForced);
    RunFor(100);
    const FrameStatistics& s = w->Statistics();
    const TNotifyEvent frameTick = w->Timer->OnTimer();
    struct Seen {
        int frames, paints;
        bool idleSeen;
    } before{}, after{};
    bool failed = false;
    ReportAnswer answer(XK_Return);
    w->Timer->SetOnTimer([&](TObject* sender) {
        // Only a tick that came while the loop waited: one that meets it busy (as on a
        // loaded machine) has no idle mark that the failure could wrongly clear.
        if (failed || !s.IdleSeen)
            return frameTick(sender);
        before = {s.FrameCount, s.PaintCount, s.IdleSeen};
        FailNextRequests(TResourceFault::Bitmap);
        try {
            frameTick(sender);
        } catch (...) {
            failed = true;
            after = {s.FrameCount, s.PaintCount, s.IdleSeen};
            answer.Arm(); // not before: its own wake-ups would meet the ticks
            throw;
        }
    });
    ASSERT_TRUE(RunUntil([&] { return answer.Answered(); }));
    w->Timer->SetOnTimer(frameTick);
    ASSERT_TRUE(failed);
    EXPECT_EQ(answer.message, "Out of system resources: the X server refused the bitmap");
    EXPECT_TRUE(before.idleSeen);
    EXPECT_EQ(after.frames, before.frames);
    EXPECT_EQ(after.paints, before.paints);
    EXPECT_EQ(after.idleSeen, before.idleSeen);
}

TEST_F(Controller, PaintSamplesAfterTheCopyAndStampsAfterTheReadOuts) {
    TypeRate("0");
    SetPolicy(dpFast);
    RunFor(50);
    const FrameStatistics& s = w->Statistics();
    // A copy that fails ends the paint before its sample: counted, not measured.
    FrameStatistics before = s;
    FailNextRequests(TResourceFault::Bitmap);
    EXPECT_THROW(w->Paint(nullptr), EOutOfResources);
    EXPECT_EQ(s.PaintCount, before.PaintCount + 1);
    EXPECT_EQ(s.PaintRate, before.PaintRate);
    EXPECT_EQ(s.LastPaintTime, before.LastPaintTime);

    // The rate read-out is written with the new sample, before the paint's time stamp
    // and the end of the idle state.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    bool done = true;
    Application->OnIdle(Application, done);
    before = s;
    ASSERT_TRUE(before.IdleSeen);
    std::vector<FrameStatistics> atWrite;
    auto* note = +[](GtkEditable*, gpointer seen) {
        static_cast<std::vector<FrameStatistics>*>(seen)->push_back(Playground->Statistics());
    };
    const gulong hook =
        g_signal_connect(w->FrameRateReport->Widget(), "changed", G_CALLBACK(note), &atWrite);
    w->Paint(nullptr);
    g_signal_handler_disconnect(w->FrameRateReport->Widget(), hook);
    ASSERT_FALSE(atWrite.empty());
    EXPECT_NE(atWrite.back().PaintRate, before.PaintRate);
    EXPECT_EQ(atWrite.back().LastPaintTime, before.LastPaintTime);
    EXPECT_TRUE(atWrite.back().IdleSeen);
    EXPECT_GT(s.LastPaintTime, before.LastPaintTime);
    EXPECT_FALSE(s.IdleSeen);
}

TEST_F(Controller, RateChangeWhoseClockCannotStartHasSetTheRateAndDepth) {
    TypeRate("2");
    const TNotifyEvent rateChange = w->FrameRateSelector->OnChange;
    double rateAtError = 0, depthAtError = 0;
    w->FrameRateSelector->OnChange = [&](TObject* sender) {
        try {
            rateChange(sender);
        } catch (...) {
            rateAtError = w->Statistics().PaintRate;
            depthAtError = w->Statistics().AverageCount;
            throw;
        }
    };
    ReportAnswer answer(XK_Return);
    answer.Arm();
    FailNextRequests(TResourceFault::Clock);
    PasteText(w->FrameRateSelector->EntryWidget(), "5");
    ASSERT_TRUE(RunUntil([&] { return answer.Answered(); }));
    w->FrameRateSelector->OnChange = rateChange;
    EXPECT_EQ(answer.message, "No timers available");
    EXPECT_EQ(rateAtError, 5.0);
    EXPECT_EQ(depthAtError, 5.0);
    EXPECT_FALSE(w->Timer->Running());
}

TEST_F(Controller, ResetZeroesTheCountersThemselves) {
    const FrameStatistics& s = w->Statistics();
    TypeRate("1000");
    SetUpdateMode(umClientForced);
    const TPoint box = ScreenOrigin(*w->Waveform);
    // Moves, window paints and frames until each counter is well past what a click may
    // add, however slowly a loaded machine lets them come.
    const auto grow = [&](int y) {
        for (int i = 0; s.PaintCount <= 100 || s.FormPaintCount <= 5 || s.MoveCount <= 5; ++i) {
            MovePointer(box.x + 50 + i % 100, box.y + y);
            gdk_window_invalidate_rect(w->Widget()->window, nullptr, FALSE); // a window paint
            ASSERT_TRUE(RunUntil([&, paints = s.PaintCount] { return s.PaintCount > paints; }));
            Settle();
        }
    };
    grow(50);
    for (int policy : {dpFast, dpSlow}) {
        TypeRate("0"); // no more ticks, no more paints of the paint box
        SetPolicy(policy);
        ASSERT_GT(s.FrameCount, 0);
        ASSERT_GT(s.PaintCount, 100);
        ASSERT_GT(s.FormPaintCount, 5);
        ASSERT_GT(s.MoveCount, 5);
        const TPoint button = ScreenOrigin(*w->Reset);
        Click(button.x + 30, button.y + 10);
        ASSERT_TRUE(RunUntil([&] { return s.PaintCount == 0; })) << policy;
        EXPECT_EQ(s.FrameCount, 0);
        EXPECT_LE(s.FormPaintCount, 3) << policy; // the button's own repaints may count
        EXPECT_LE(s.MoveCount, 1) << policy;      // the click's pointer move may count
        MovePointer(box.x + 100, box.y + 100);
        Settle();
        const int moved = s.MoveCount;
        for (int i = 1; i <= 3; ++i) {
            MovePointer(box.x + 100 + 10 * i, box.y + 100);
            Settle();
        }
        if (policy == dpSlow)
            WaitForDisplayTick();
        EXPECT_EQ(w->OnMouseMoveEdit->Text(), IntToStr(moved + 3)) << policy;
        EXPECT_LE(moved + 3, 5) << policy;
        TypeRate("1000"); // the counters grow again for the next round
        grow(60);
    }
}

} // namespace
