// The event loop, clocks, error report and controls of the platform layer, against a
// real X server.
#include "platform/application.h"
#include "platform/extctrls.h"
#include "platform/forms.h"
#include "platform/stdctrls.h"
#include "platform/timer.h"
#include "support/gui_test.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class TLoopForm : public TForm {
public:
    explicit TLoopForm(TComponent* owner) : TForm(owner) {}
    std::string_view ClassName() const override { return "TLoopForm"; }
};

// A component that takes its time once the description is read, as a large one would.
class TSlowToLoad : public TComponent {
public:
    using TComponent::TComponent;
    void Loaded() override { std::this_thread::sleep_for(std::chrono::milliseconds(3)); }
};

// Runs passes of the real loop, with no wake-up source of the test's own, until done()
// holds or the deadline passes.
bool RunBareUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        Application->RunPass();
    return done();
}

// Records what the loop delivers, in order.
struct Journal {
    std::vector<std::string> entries;
    void Add(std::string entry) { entries.push_back(std::move(entry)); }
    int Count(const std::string& entry) const {
        return int(std::count(entries.begin(), entries.end(), entry));
    }
};

class Loop : public testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TLoopForm>(Application);
        form->Load();
        form->SetBounds(0, 0, 300, 200);
        Application->OnIdle = [this](TObject*, bool&) { journal.Add("idle"); };
        Application->OnIdleEnd = [this](TObject*) { journal.Add("end"); };
    }
    void TearDown() override {
        Application->OnIdle = nullptr;
        Application->OnIdleEnd = nullptr;
        form.reset();
        RunFor(20);
    }

    TTimer& MakeTimer(uint32_t interval, TNotifyEvent handler) {
        TTimer& timer = form->CreateComponent<TTimer>();
        timer.SetInterval(interval);
        timer.SetOnTimer(std::move(handler));
        timer.Loaded();
        return timer;
    }

    // A panel with a paint box, shown.
    TPaintBox& ShowPaintBox() {
        auto& panel = form->CreateComponent<TPanel>();
        panel.SetParent(form.get());
        panel.SetBounds(10, 10, 200, 150);
        auto& box = form->CreateComponent<TPaintBox>();
        box.SetParent(&panel);
        box.SetBounds(2, 2, 100, 100);
        panel.Loaded();
        box.Loaded();
        form->Show();
        EXPECT_TRUE(RunUntil([&] { return gtk_widget_is_drawable(box.Widget()); }));
        RunFor(100);
        return box;
    }

    std::unique_ptr<TLoopForm> form;
    Journal journal;
};

TEST_F(Loop, TickDuringAWaitComesBetweenIdleAndIdleEnd) {
    // No other wake-ups: drive the real loop directly, guarded by a deadline.
    int ticks = 0;
    MakeTimer(60, [&](TObject*) {
        journal.Add("tick");
        ++ticks;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangDeadlineMs);
    while (ticks < 4 && std::chrono::steady_clock::now() < deadline)
        Application->RunPass();
    ASSERT_EQ(ticks, 4);
    const auto& e = journal.entries;
    for (size_t i = 0; i < e.size(); ++i) {
        if (e[i] != "tick")
            continue;
        ASSERT_GT(i, 0u);
        ASSERT_LT(i + 1, e.size());
        EXPECT_EQ(e[i - 1], "idle") << i;
        EXPECT_EQ(e[i + 1], "end") << i;
    }
    // Every idle notification is followed by exactly one idle-end.
    for (size_t i = 0; i + 1 < e.size(); ++i) {
        if (e[i] == "end") {
            EXPECT_NE(e[i + 1], "end");
        }
    }
}

TEST_F(Loop, ClocksOfOneDescriptionTickInTheSameWait) {
    // Two clocks with a slow component read between them: started one by one, they
    // would tick 3 ms apart and wake the loop twice, for ever.
    auto together = std::make_unique<TLoopForm>(Application);
    int ticks = 0;
    for (const char* name : {"first", "slow", "second"}) {
        if (std::string(name) == "slow") {
            together->CreateComponent<TSlowToLoad>();
            continue;
        }
        TTimer& timer = together->CreateComponent<TTimer>();
        timer.SetInterval(100);
        timer.SetOnTimer([this, name, &ticks](TObject*) {
            journal.Add(name);
            ++ticks;
        });
    }
    together->Load();
    ASSERT_TRUE(RunBareUntil([&] { return ticks >= 8; }, kHangDeadlineMs));
    // Each wake-up that brings a tick brings both, between one idle and its idle-end.
    std::vector<std::string> wake;
    int wakes = 0;
    for (const std::string& entry : journal.entries) {
        if (entry == "idle") {
            wake.clear();
        } else if (entry == "end") {
            if (!wake.empty()) {
                EXPECT_EQ(wake, (std::vector<std::string>{"first", "second"})) << "wake " << wakes;
                ++wakes;
            }
        } else {
            wake.push_back(entry);
        }
    }
    EXPECT_GE(wakes, 3);
}

TEST_F(Loop, AClockThatFallsDueWhileAnotherTicksComesInTheSameWait) {
    // Started some 2 ms apart, "late" falls due while "slow" is still being handled: the
    // handler outlasts the start's gap, however long a loaded machine made that.
    // A gap past half the interval, which a loaded machine may make, is tried again.
    constexpr auto kWidestGap = std::chrono::milliseconds(50);
    int ticks = 0;
    std::chrono::steady_clock::duration gap{};
    TTimer *slow = nullptr, *late = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangDeadlineMs);
    do {
        if (slow) {
            slow->SetEnabled(false);
            late->SetEnabled(false);
        }
        const auto slowStarting = std::chrono::steady_clock::now();
        slow = &MakeTimer(100, [&](TObject*) {
            journal.Add("slow");
            const auto end = std::chrono::steady_clock::now() + gap + std::chrono::milliseconds(4);
            while (std::chrono::steady_clock::now() < end) {
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        late = &MakeTimer(100, [&](TObject*) {
            journal.Add("late");
            ++ticks;
        });
        gap = std::chrono::steady_clock::now() - slowStarting; // no tick before the loop runs
    } while (gap > kWidestGap && std::chrono::steady_clock::now() < deadline);
    ASSERT_LE(gap, kWidestGap);
    ASSERT_TRUE(RunBareUntil([&] { return ticks >= 4; }, kHangDeadlineMs));
    // Count the wakes whose ticks came between one idle and its idle-end, as a pair.
    std::vector<std::string> wake;
    int pairs = 0, wakes = 0;
    for (const std::string& entry : journal.entries) {
        if (entry == "idle") {
            wake.clear();
        } else if (entry == "end") {
            if (!wake.empty()) {
                ++wakes;
                pairs += wake == std::vector<std::string>{"slow", "late"};
            }
        } else {
            wake.push_back(entry);
        }
    }
    EXPECT_GE(wakes, 3);
    EXPECT_EQ(pairs, wakes);
}

TEST_F(Loop, NeverIdleWhileAClockOutlastsItsInterval) {
    // Ticks that each take twice the interval, a count of them however slow the machine.
    constexpr int kTicks = 15;
    int ticks = 0;
    TTimer* clock = nullptr;
    clock = &MakeTimer(5, [&](TObject*) {
        journal.Add("tick");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (++ticks == kTicks)
            clock->SetEnabled(false); // lets the loop drain and go idle again
    });
    ASSERT_TRUE(RunUntil([&] { return !clock->Enabled(); }));
    EXPECT_EQ(ticks, kTicks);
    const auto& e = journal.entries;
    const auto first = std::find(e.begin(), e.end(), "tick");
    const auto last = std::find(e.rbegin(), e.rend(), "tick").base();
    // Between the first and the last tick the loop never went idle; at most the idle-end
    // of the wait that the first tick ended came.
    EXPECT_EQ(std::count(first, last, "idle"), 0);
    EXPECT_LE(std::count(first, last, "end"), 1);
}

TEST_F(Loop, InvalidatedPaintComesInALaterDispatch) {
    TPaintBox& box = ShowPaintBox();
    int paints = 0;
    box.OnPaint = [&](TObject*) { ++paints; };
    int paintsInsideTick = -1;
    int atTick = 0; // counted inside the tick: a tick that came while the loop was busy
                    // is painted in the same pass, before the test's next look
    bool ticked = false;
    TTimer& timer = MakeTimer(30, [&](TObject*) {
        if (ticked)
            return;
        ticked = true;
        atTick = paints;
        box.Invalidate();
        box.Invalidate(); // one paint serves every request before it
        paintsInsideTick = paints - atTick;
    });
    ASSERT_TRUE(RunUntil([&] { return ticked; }));
    EXPECT_EQ(paintsInsideTick, 0);
    ASSERT_TRUE(RunUntil([&] { return paints > atTick; }));
    RunFor(50);
    EXPECT_EQ(paints, atTick + 1);
    timer.SetEnabled(false);
}

TEST_F(Loop, AWindowWaitingForANotifyThatNeverComesIsDrawnAgain) {
    TPaintBox& box = ShowPaintBox();
    int paints = 0;
    box.OnPaint = [&](TObject*) { ++paints; };
    auto* window = GTK_WINDOW(form->Widget());
    ASSERT_EQ(window->configure_request_count, 0);
    // What the toolkit does when it asks for a size that the window already has: it
    // counts on a notify the server never sends, and draws nothing until it comes.
    ++window->configure_request_count;
    gdk_window_freeze_toplevel_updates_libgtk_only(form->Widget()->window);
    box.Invalidate();
    ASSERT_TRUE(RunUntil([&] { return paints > 0; }));
    EXPECT_EQ(window->configure_request_count, 0);
    EXPECT_EQ(form->Width(), 300); // told the geometry the server has
}

TEST_F(Loop, UpdatePaintsInsideTheCall) {
    TPaintBox& box = ShowPaintBox();
    int paints = 0;
    box.OnPaint = [&](TObject*) { ++paints; };
    const int before = paints;
    box.Update();
    EXPECT_EQ(paints, before + 1);
}

TEST_F(Loop, ClockRulesForEnabledAndInterval) {
    int ticks = 0;
    TTimer& timer = MakeTimer(1000, [&](TObject*) { ++ticks; });
    EXPECT_TRUE(timer.Running());
    timer.SetInterval(0); // enabled, but never ticking
    EXPECT_TRUE(timer.Enabled());
    EXPECT_FALSE(timer.Running());
    RunFor(100);
    EXPECT_EQ(ticks, 0);
    timer.SetInterval(20);
    EXPECT_TRUE(RunUntil([&] { return ticks >= 3; }));
    timer.SetEnabled(false);
    const int stopped = ticks;
    RunFor(100);
    EXPECT_EQ(ticks, stopped);
}

TEST_F(Loop, SettingTheSameIntervalDoesNotRestart) {
    int ticks = 0;
    TTimer& timer = MakeTimer(200, [&](TObject*) { ++ticks; });
    // Re-set on every pass (every few ms): a restart would push the first tick away for
    // ever, and the deadline would pass without it.
    ASSERT_TRUE(RunUntil([&] {
        timer.SetInterval(200);
        timer.SetEnabled(true);
        return ticks >= 1;
    }));
    // Changing it does restart: no tick right after a change to a long interval.
    timer.SetInterval(5000);
    const int now = ticks;
    RunFor(300);
    EXPECT_EQ(ticks, now);
}

TEST_F(Loop, NoTickAfterTheClockIsReleased) {
    int ticks = 0;
    {
        auto clock = std::make_unique<TTimer>(nullptr);
        clock->SetInterval(5);
        clock->SetOnTimer([&](TObject*) { ++ticks; });
        clock->Loaded();
        ASSERT_TRUE(RunUntil([&] { return ticks > 0; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // due again, not delivered
    }
    const int released = ticks;
    RunFor(100);
    EXPECT_EQ(ticks, released);
}

TEST_F(Loop, ErrorInAClickHandlerIsReportedAndTheLoopGoesOn) {
    auto& button = form->CreateComponent<TButton>();
    button.SetParent(form.get());
    button.SetBounds(10, 10, 80, 30);
    button.SetCaption("Fail");
    button.Loaded();
    int clicks = 0;
    button.OnClick = [&](TObject*) {
        ++clicks;
        throw EConvertError("\"x\" is an invalid integer");
    };
    form->Show();
    ASSERT_TRUE(RunUntil([&] { return gtk_widget_is_drawable(button.Widget()); }));
    RunFor(100);
    const int reports = Application->ReportsShown();
    ReportAnswer answer(XK_Return);
    answer.Arm();
    const TPoint at = ScreenOrigin(button);
    Click(at.x + 20, at.y + 10);
    ASSERT_TRUE(RunUntil([&] { return Application->ReportsShown() > reports && answer.Answered(); }));
    RunFor(100);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(answer.title, "Tamrix Display");
    EXPECT_EQ(answer.message, "\"x\" is an invalid integer");
    EXPECT_EQ(Application->IdleLock(), 0);
    // The loop goes on: idle notifications come again.
    journal.entries.clear();
    EXPECT_TRUE(RunUntil([&] { return journal.Count("idle") > 0; }));
}

TEST_F(Loop, ErrorInAClockHandlerIsReportedWhileClocksGoOn) {
    int failing = 0, other = 0;
    bool failed = false;
    TTimer& bad = MakeTimer(40, [&](TObject*) {
        ++failing;
        if (!failed) {
            failed = true;
            throw Exception("clock fault");
        }
    });
    MakeTimer(10, [&](TObject*) { ++other; });
    ReportAnswer answer(XK_Escape); // closing the box counts as OK
    answer.Arm();
    const int reports = Application->ReportsShown();
    ASSERT_TRUE(RunUntil([&] { return Application->ReportsShown() > reports; }));
    // Both clocks tick on once the report is closed.
    const int otherAtReport = other;
    ASSERT_TRUE(RunUntil([&] { return answer.Answered() && failing > 1 && other > otherAtReport + 5; }));
    EXPECT_EQ(Application->LastReportMessage(), "clock fault");
    EXPECT_EQ(answer.message, "clock fault");
    EXPECT_EQ(answer.title, "Tamrix Display");
    EXPECT_GT(other, 5);
    EXPECT_GT(failing, 1); // the failing clock keeps ticking after OK
    bad.SetEnabled(false);
}

TEST_F(Loop, IdleLockHoldsNotificationsWhileTheReportIsOpen) {
    int idlesWhileOpen = 0;
    bool open = false;
    Application->OnIdle = [&](TObject*, bool&) { idlesWhileOpen += open; };
    // A clock inside the box's own loop checks the lock and closes the box itself.
    int ticksWhileOpen = 0;
    MakeTimer(20, [&](TObject*) {
        if (!open)
            return;
        ++ticksWhileOpen;
        EXPECT_EQ(Application->IdleLock(), 1);
    });
    ReportAnswer answer(XK_Return);
    answer.Arm();
    open = true;
    Application->HandleException(nullptr, std::make_exception_ptr(Exception("held")));
    open = false;
    EXPECT_EQ(idlesWhileOpen, 0);
    EXPECT_GT(ticksWhileOpen, 0);
    EXPECT_EQ(Application->IdleLock(), 0);
}

TEST_F(Loop, AnUnattendedReportGoesToStandardErrorAlone) {
    Application->SetErrorReport(TApplication::TErrorReport::Console);
    ReportAnswer answer(XK_Return); // would close a box, were one shown
    answer.Arm();
    const int reports = Application->ReportsShown();
    testing::internal::CaptureStderr();
    Application->HandleException(nullptr, std::make_exception_ptr(Exception("unattended")));
    const std::string said = testing::internal::GetCapturedStderr();
    Application->SetErrorReport(TApplication::TErrorReport::Box);
    RunFor(200);
    EXPECT_FALSE(answer.Answered());
    EXPECT_EQ(Application->ReportsShown(), reports + 1);
    EXPECT_EQ(Application->LastReportMessage(), "unattended");
    EXPECT_NE(said.find("error: unattended"), std::string::npos) << said;
    EXPECT_EQ(Application->IdleLock(), 0);
}

TEST_F(Loop, SilentAbortIsNotShown) {
    const int reports = Application->ReportsShown();
    Application->HandleException(nullptr, std::make_exception_ptr(EAbort()));
    EXPECT_EQ(Application->ReportsShown(), reports);
}

void ReportAndAbort() {
    alarm(20); // a box that never closes fails the test instead of hanging it
    ReportAnswer answer(XK_a, true); // Alt+A: the box's Abort
    answer.Arm();
    Application->HandleException(nullptr, std::make_exception_ptr(Exception("fatal")));
    std::exit(3); // OK would come here
}

TEST_F(Loop, AbortInTheReportEndsTheProgramWithStatusZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ReportAndAbort(), testing::ExitedWithCode(0), "");
}

TEST_F(Loop, ComboChangesOnlyOnUserInput) {
    auto& combo = form->CreateComponent<TComboBox>();
    combo.SetParent(form.get());
    combo.SetBounds(10, 10, 150, 27);
    combo.SetItems({"0", "1", "2"});
    combo.Loaded();
    std::vector<std::pair<int, std::string>> changes;
    combo.OnChange = [&](TObject* sender) {
        auto& list = CheckedCast<TComboBox>(sender);
        changes.emplace_back(list.ItemIndex(), list.Text());
    };
    combo.SetItemIndex(1);
    combo.SetText("2");
    combo.SetText("typed by code");
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(combo.Text(), "typed by code");
    combo.SetItemIndex(1);
    form->Show();
    ASSERT_TRUE(RunUntil([&] { return gtk_widget_is_drawable(combo.Widget()); }));
    FocusWidget(combo.EntryWidget());
    SelectAll(combo.EntryWidget());
    TypeText("2");
    ASSERT_TRUE(RunUntil([&] { return !changes.empty(); }));
    RunFor(50);
    // Typing over the selection is one edit: one change, with the final text.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes.back(), (std::pair<int, std::string>{-1, "2"}));
    EXPECT_EQ(combo.ItemIndex(), -1); // typed, even though it equals an entry
}

TEST_F(Loop, ListChangeComesInsideTheWaitOfItsInput) {
    auto& combo = form->CreateComponent<TComboBox>();
    combo.SetParent(form.get());
    combo.SetBounds(10, 10, 150, 27);
    combo.SetItems({"1", "2"});
    combo.Loaded();
    int changes = 0;
    combo.OnChange = [&](TObject*) {
        journal.Add("change " + combo.Text());
        ++changes;
    };
    MakeTimer(1000, [](TObject*) {}); // the loop's only other wake-up
    form->Show();
    ASSERT_TRUE(RunUntil([&] { return gtk_widget_is_drawable(combo.Widget()); }));
    FocusWidget(combo.EntryWidget());
    SelectAll(combo.EntryWidget());
    RunFor(50);
    journal.entries.clear();
    // Typed as the loop goes idle, so that it arrives during the wait: over the
    // selection, a deletion and an insertion, one edit.
    bool typed = false;
    Application->OnIdle = [&](TObject*, bool&) {
        journal.Add("idle");
        if (!std::exchange(typed, true))
            PressKey(XK_7);
    };
    ASSERT_TRUE(RunBareUntil([&] { return changes > 0 && journal.entries.back() == "end"; }, kHangDeadlineMs));
    RunFor(50);
    EXPECT_EQ(changes, 1);
    const auto& e = journal.entries;
    const auto change = std::find(e.begin(), e.end(), "change 7");
    ASSERT_NE(change, e.end());
    ASSERT_NE(change, e.begin());
    ASSERT_NE(change + 1, e.end());
    // The key arrived during a wait: its change runs before that wait's idle-end.
    EXPECT_EQ(*(change - 1), "idle");
    EXPECT_EQ(*(change + 1), "end");
}

TEST_F(Loop, HintsStayOffUntilSwitchedOn) {
    auto& edit = form->CreateComponent<TEdit>();
    edit.SetParent(form.get());
    edit.SetHint("A hint.");
    EXPECT_FALSE(edit.HintActive());
    EXPECT_FALSE(gtk_widget_get_has_tooltip(edit.Widget()));
    edit.SetShowHint(true);
    EXPECT_TRUE(edit.HintActive());
    EXPECT_FALSE(edit.ParentShowHint());
    EXPECT_TRUE(gtk_widget_get_has_tooltip(edit.Widget()));
}

TEST_F(Loop, MissingDescriptionStopsADerivedForm) {
    RequireDerivedFormResource = true;
    TLoopForm* ref = nullptr;
    try {
        Application->CreateForm(ref);
        ADD_FAILURE() << "built without its description";
    } catch (const EResNotFound& e) {
        EXPECT_NE(std::string(e.what()).find("TLoopForm"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ref, nullptr);
    RequireDerivedFormResource = false;
}

} // namespace
