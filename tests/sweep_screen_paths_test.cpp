// tamrix-sweep on display paths of the test's own (no compositor, xcompmgr, compton, picom,
// an 8-bit PseudoColor screen), judged from outside: a picture counter of the test's own
// (DAMAGE on the root, a read and a hash of the paint box after each repaint) against the
// sweep's shown frames, and a small X client beside the sweep whose every change must
// reach the screen while the sweep watches it. A compositor that is not installed is a
// skip with its reason.
#include "support/child_process.h"
#include "support/picture_counter.h"
#include "support/temp_folder.h"
#include "support/x_screen.h"

#include <gtest/gtest.h> // before the X headers, which define None
#include <nlohmann/json.hpp>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;
const std::string kSweep = TAMRIX_SWEEP;
const std::string kCaption = "Tamrix Display Diagnostic";

// The paint box's place in the window's client area, and a part of it well inside, off
// the marker along its bottom edge, where every new frame is a new picture.
constexpr int kBoxLeft = 9, kBoxTop = 114, kInset = 20, kInnerWidth = 400, kInnerHeight = 200;
// A step of the client beside the sweep that has not reached the screen by then is a
// screen that froze: a frozen screen stays frozen, and a step takes milliseconds even on
// a loaded machine, so only a freeze reaches this.
constexpr int kFrozenSeconds = 60;
constexpr int kSecondsPerCell = 6; // several steps each
// The counter kept up when at most one read in this many came after two repaints.
constexpr uint64_t kOvertakenShare = 20;

using XDisplay = std::unique_ptr<Display, int (*)(Display*)>;
XDisplay Open(const std::string& display) {
    return XDisplay(XOpenDisplay(display.c_str()), XCloseDisplay);
}

// The sweep's window, once viewable.
std::optional<Window> SweepWindow(Display* x) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    std::optional<Window> found;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count))
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            char* name = nullptr;
            if (XGetWindowAttributes(x, children[i], &attributes) &&
                attributes.map_state == IsViewable && XFetchName(x, children[i], &name) && name) {
                if (std::string(name).rfind(kCaption, 0) == 0)
                    found = children[i];
                XFree(name);
            }
        }
    XFree(children);
    return found;
}

ScreenArea InnerBox(Display* x, Window window) {
    int left = 0, top = 0;
    Window child;
    XTranslateCoordinates(x, window, DefaultRootWindow(x), kBoxLeft + kInset, kBoxTop + kInset,
                          &left, &top, &child);
    return {left, top, kInnerWidth, kInnerHeight};
}

// A small window of the test's own in the screen's bottom right corner, away from the
// sweep's, filled with another colour at each step.
class Beside {
public:
    static constexpr int kSize = 60, kMargin = 40;
    explicit Beside(const std::string& display) : m_x(Open(display)) {
        Display* x = m_x.get();
        const int screen = DefaultScreen(x);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        m_area = {DisplayWidth(x, screen) - kSize - kMargin,
                  DisplayHeight(x, screen) - kSize - kMargin, kSize, kSize};
        m_window = XCreateWindow(x, DefaultRootWindow(x), m_area.x, m_area.y, kSize, kSize, 0,
                                 CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect,
                                 &attributes);
        XMapRaised(x, m_window);
        m_gc = XCreateGC(x, m_window, 0, nullptr);
        Step();
    }
    ~Beside() {
        XFreeGC(m_x.get(), m_gc);
        XDestroyWindow(m_x.get(), m_window);
    }
    void Step() {
        Display* x = m_x.get();
        const int screen = DefaultScreen(x);
        XSetForeground(x, m_gc, ++m_steps % 2 ? BlackPixel(x, screen) : WhitePixel(x, screen));
        XFillRectangle(x, m_window, m_gc, 0, 0, kSize, kSize);
        XSync(x, False);
    }
    ScreenArea Area() const { return m_area; }

private:
    XDisplay m_x;
    Window m_window = 0;
    GC m_gc{};
    ScreenArea m_area{};
    uint64_t m_steps = 0;
};

// A sweep of one or more cells at 100/s and more, with the counter watching its paint box
// and the client beside it.
struct WatchedSweep {
    WatchedSweep(const XScreen& screen, const std::string& rates,
                 const std::string& modes = "Client Forced")
        : counter(screen.display), beside(screen.display), besideArea(counter.Watch(beside.Area())),
          x(Open(screen.display)),
          sweep({kSweep, "--display=" + screen.display, "--modes=" + modes, "--rates=" + rates,
                 "--seconds=" + std::to_string(kSecondsPerCell), "--warmup=0.5",
                 "--json=" + folder / "run.json"},
                EnvironmentFor(screen.display)) {}
    // Whether the sweep's window came up; its paint box is watched from then on.
    bool WatchTheBox() {
        std::optional<Window> window;
        if (!WaitFor([&] { return (window = SweepWindow(x.get())).has_value(); }))
            return false;
        box = counter.Watch(InnerBox(x.get(), *window));
        return true;
    }
    Json Report() const { return Json::parse(Child::Contents(folder / "run.json")); }

    PictureCounter counter;
    Beside beside;
    size_t besideArea;
    XDisplay x;
    TempFolder folder;
    Child sweep;
    size_t box = 0;
};

// Distinct pictures per second over the busiest stretch of so many seconds: the cell's
// measured stretch is one such, at a steady rate, while the sweep's start and its ending
// (writing the reports) show fewer.
double BusiestRate(const std::vector<int64_t>& times, double seconds) {
    size_t most = 0;
    for (size_t first = 0, last = 0; last < times.size(); ++last) {
        while (times[last] - times[first] > int64_t(seconds * 1e9))
            ++first;
        most = std::max(most, last - first + 1);
    }
    return double(most) / seconds;
}

struct Path {
    const char* name;
    std::vector<std::string> command; // empty: no compositor
    bool everyFrameShown;             // the compositor shows each copy (none at 100/s drops any)
};

TEST(SweepScreenPaths, ShownIsTheScreensDistinctPicturesAndOtherProgramsKeepUpdating) {
    const Path paths[] = {
        {"no compositor", {}, true},
        {"xcompmgr", {"/usr/bin/xcompmgr"}, true},
        {"compton", {"/usr/bin/compton"}, true},
        {"picom",
         {"/usr/bin/picom", "--experimental-backends", "--backend", "xrender", "--vsync"},
         false}, // a present per vblank at most
    };
    for (const Path& path : paths) {
        if (!path.command.empty() && !Installed(path.command.front())) {
            std::printf("skipped %s: %s is not installed\n", path.name,
                        path.command.front().c_str());
            continue;
        }
        const XScreen screen(path.command);
        ASSERT_FALSE(screen.display.empty());
        if (!path.command.empty()) {
            ASSERT_TRUE(screen.composited) << path.name << ": " << screen.manager->Errors();
        }
        WatchedSweep watched(screen, "100");
        ASSERT_TRUE(watched.WatchTheBox()) << path.name;
        auto& [counter, beside, besideArea, x, folder, sweep, box] = watched;
        // The client beside steps on while the sweep runs; each step must reach the screen.
        int steps = 0;
        while (sweep.Wait(1) < 0) {
            const uint64_t seen = counter.Pictures(besideArea);
            beside.Step();
            ASSERT_TRUE(
                WaitFor([&] { return counter.Pictures(besideArea) > seen; }, kFrozenSeconds))
                << path.name << ": the screen froze for the program beside the sweep after "
                << steps << " steps";
            ++steps;
        }
        ASSERT_EQ(sweep.status, 0) << path.name << ": " << sweep.Errors();
        const Json report = watched.Report();
        const Json& cell = report["cells"].at(0);
        ASSERT_TRUE(cell["screen"].is_object()) << path.name << ": " << cell.dump();
        const double shown = cell["screen"]["shown_per_s"].get<double>();
        const double drawn = cell["drawn_per_s"].get<double>();
        const double outside = BusiestRate(counter.Times(box), cell["seconds"].get<double>());
        std::printf("%s: sweep shown %.1f/s (read %.1f), outside count %.1f/s, drawn %.1f/s, "
                    "%d steps beside\n",
                    path.name, shown, cell["screen"]["read_per_s"].get<double>(), outside, drawn,
                    steps);
        EXPECT_GT(steps, 0) << path.name;
        // A counter often overtaken by the repaints (a loaded machine) has seen only part of
        // the screen's pictures.
        const uint64_t overtaken = watched.counter.Overtaken(box);
        const bool counterKeptUp = overtaken <= counter.Pictures(box) / kOvertakenShare;
        std::printf("%s: the counter was overtaken %llu times\n", path.name,
                    static_cast<unsigned long long>(overtaken));
        // Every picture the counter saw, the sweep counted: shown, which adds a frame for
        // each repaint it could not read, bounds the screen's count from above. The counter
        // is a thread of the test's own, which a loaded machine (more so under the
        // sanitizers) makes miss pictures without knowing it: it bounds nothing from above.
        const double slack = std::max(5.0, 0.1 * outside);
        if (counterKeptUp) {
            EXPECT_LE(outside, shown + slack) << path.name;
        } else {
            EXPECT_GE(shown, 0.5 * outside) << path.name;
        }
        // Nothing reaches the screen that was not drawn.
        EXPECT_LE(shown, drawn + slack) << path.name;
        if (path.everyFrameShown) {
            EXPECT_GE(outside, 0.25 * drawn) << path.name;
        }
        // Presents are watched only where the compositor paints on its overlay.
        EXPECT_EQ(cell["present"].is_object(), path.name == std::string("picom")) << path.name;
        EXPECT_EQ(cell["compositor_changed"], false) << path.name;
        if (path.command.empty()) {
            EXPECT_TRUE(cell["compositor"].is_null());
        } else
            EXPECT_EQ(cell["compositor"]["name"], path.name);
    }
}

bool Said(const Child& sweep, const std::string& words) {
    return sweep.Errors().find(words) != std::string::npos;
}

TEST(SweepScreenPaths, ACompositorThatDiesMidCellIsMarkedAndFreezesNothing) {
    const std::vector<std::string> picom = {"/usr/bin/picom", "--experimental-backends",
                                            "--backend", "xrender", "--vsync"};
    if (!Installed(picom.front()))
        GTEST_SKIP() << "picom is not installed here";
    XScreen screen(picom);
    ASSERT_TRUE(screen.composited) << screen.manager->Errors();
    WatchedSweep watched(screen, "100,101");
    ASSERT_TRUE(watched.WatchTheBox());
    auto& [counter, beside, besideArea, x, folder, sweep, box] = watched;
    // A few frames into the first cell, picom dies.
    ASSERT_TRUE(WaitFor([&] { return Said(sweep, "cell 1 of 2"); }));
    const uint64_t before = counter.Pictures(box);
    ASSERT_TRUE(WaitFor([&] { return counter.Pictures(box) >= before + 5; }));
    if (Said(sweep, "cell 2 of 2"))
        GTEST_SKIP() << "the first cell ended before picom could be stopped in it";
    kill(screen.manager->pid, SIGKILL);
    ASSERT_GE(screen.manager->Wait(30000), 0);
    // Still in the first cell, the screen goes on: the program beside and the sweep's own
    // frames reach it.
    const uint64_t besideSeen = counter.Pictures(besideArea), boxSeen = counter.Pictures(box);
    beside.Step();
    bool secondCell = false;
    ASSERT_TRUE(WaitFor([&] {
        secondCell = Said(sweep, "cell 2 of 2");
        return secondCell ||
               (counter.Pictures(besideArea) > besideSeen && counter.Pictures(box) > boxSeen + 5);
    }));
    EXPECT_FALSE(secondCell) << "the screen stayed frozen for the rest of the first cell";
    ASSERT_EQ(sweep.Wait(120000), 0) << sweep.Errors();
    const Json report = watched.Report();
    const Json& cells = report["cells"];
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(report["machine"]["compositor"]["name"], "picom");
    EXPECT_EQ(cells[0]["compositor"]["name"], "picom");
    EXPECT_EQ(cells[0]["compositor_changed"], true);
    EXPECT_TRUE(cells[0]["present"].is_null()) << "presents of part of the cell";
    EXPECT_TRUE(cells[1]["compositor"].is_null());
    EXPECT_EQ(cells[1]["compositor_changed"], false);
    EXPECT_NE(sweep.Output().find("(compositor changed)"), std::string::npos) << sweep.Output();
}

// A client that redirects every window off the screen and paints none back, as xpra's
// server does: the sweep's frames never reach the root's framebuffer, and the screen is
// one the watch cannot see, not one that showed nothing; nor, after it, in a cell that
// presents nothing.
TEST(SweepScreenPaths, AWindowNeverOnTheRootsFramebufferLeavesTheScreenUnwatched) {
    const XScreen screen;
    ASSERT_FALSE(screen.display.empty());
    const XDisplay x = Open(screen.display);
    ASSERT_TRUE(x);
    int event = 0, error = 0;
    ASSERT_TRUE(XCompositeQueryExtension(x.get(), &event, &error));
    XCompositeRedirectSubwindows(x.get(), DefaultRootWindow(x.get()), CompositeRedirectManual);
    XSync(x.get(), False);
    WatchedSweep watched(screen, "100", "Client Forced,No Refresh");
    ASSERT_EQ(watched.sweep.Wait(120000), 0) << watched.sweep.Errors();
    const Json cells = watched.Report()["cells"];
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_GT(cells[0]["drawn_per_s"].get<double>(), 0);
    EXPECT_TRUE(cells[0]["screen"].is_null()) << cells[0]["screen"].dump();
    EXPECT_EQ(cells[1]["drawn_per_s"], 0.0);
    EXPECT_TRUE(cells[1]["screen"].is_null()) << cells[1]["screen"].dump();
}

// An 8-bit PseudoColor screen's pixels are colormap cells, not channels in masks.
TEST(SweepScreenPaths, APseudoColorScreenIsRead) {
    const XScreen screen({}, "1280x1024x8");
    ASSERT_FALSE(screen.display.empty());
    {
        const XDisplay x = Open(screen.display);
        ASSERT_TRUE(x);
        ASSERT_EQ(DefaultVisual(x.get(), DefaultScreen(x.get()))->c_class, PseudoColor);
    }
    WatchedSweep watched(screen, "100");
    ASSERT_EQ(watched.sweep.Wait(120000), 0) << watched.sweep.Errors();
    const Json report = watched.Report();
    const Json& cell = report["cells"].at(0);
    ASSERT_TRUE(cell["screen"].is_object()) << cell.dump();
    // With no compositor every copy is on the screen at once.
    EXPECT_GE(cell["screen"]["shown_per_s"].get<double>(), 0.5 * cell["drawn_per_s"].get<double>())
        << cell["screen"].dump();
}

} // namespace
