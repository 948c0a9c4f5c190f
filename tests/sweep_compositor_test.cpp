// The sweep's observers of the screen against real X servers of the test's own, with and
// without a compositing manager (picom, xcompmgr): the compositor is named, the overlay
// window is taken only under one, picom's presents give the server's vblank rate, and a
// paint box under another window or off the screen is found hidden. Then tamrix-sweep
// itself records all of it. A compositor that is not installed is a skip with its reason.
#include "observers/compositor.h"
#include "observers/display_facts.h"
#include "observers/held_overlay.h"
#include "observers/present_watch.h"
#include "observers/visibility_watch.h"
#include "support/child_process.h"
#include "support/temp_folder.h"
#include "support/x_screen.h"

#include <gtest/gtest.h> // before the X headers, which define None
#include <nlohmann/json.hpp>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Json = nlohmann::json;
const std::string kSweep = TAMRIX_SWEEP;
const char* const kPicom[] = {"/usr/bin/picom", "--experimental-backends", "--backend", "xrender",
                              "--vsync"};
const char* const kXcompmgr[] = {"/usr/bin/xcompmgr"};
const char* const kCompton[] = {"/usr/bin/compton"};
const char* const kComptonOnOverlay[] = {"/usr/bin/compton", "--paint-on-overlay"};

template <size_t N> std::vector<std::string> Command(const char* const (&words)[N]) {
    return {words, words + N};
}

using XDisplay = std::unique_ptr<Display, int (*)(Display*)>;
XDisplay Open(const std::string& display) {
    return XDisplay(XOpenDisplay(display.c_str()), XCloseDisplay);
}

// A mapped window of the test's own; override-redirect, so that it goes where it is put.
Window MapWindow(Display* x, int left, int top, int width, int height) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(x, DefaultScreen(x));
    const Window window = XCreateWindow(
        x, DefaultRootWindow(x), left, top, unsigned(width), unsigned(height), 0, CopyFromParent,
        InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(x, window);
    XSync(x, False);
    return window;
}

// A compositor owns its selection a moment before it holds its overlay: the watch of one
// that paints there, once it does.
std::unique_ptr<PresentWatch> OverlayPresents(const std::string& display, size_t capacity) {
    std::unique_ptr<PresentWatch> watch;
    WaitFor([&] { return bool(watch = PresentWatch::IfPaintedOnOverlay(display, capacity)); });
    return watch;
}

TEST(Compositor, IsNamedWithItsProcessAndNothingWithoutOne) {
    const struct {
        const char* name; // nullptr: no compositor
        std::vector<std::string> command;
    } cases[] = {{nullptr, {}}, {"xcompmgr", Command(kXcompmgr)}, {"picom", Command(kPicom)}};
    for (const auto& c : cases) {
        if (!c.command.empty() && !Installed(c.command.front())) {
            std::printf("skipped %s: %s is not installed\n", c.name, c.command.front().c_str());
            continue;
        }
        const XScreen screen(c.command);
        ASSERT_FALSE(screen.display.empty());
        const DisplayFacts facts = ReadDisplayFacts(screen.display);
        if (!c.name) {
            EXPECT_FALSE(facts.compositor);
            continue;
        }
        ASSERT_TRUE(screen.composited) << c.name << " did not start: " << screen.manager->Errors();
        ASSERT_TRUE(facts.compositor) << c.name;
        EXPECT_EQ(facts.compositor->name, c.name);
        EXPECT_EQ(facts.compositor->pid, screen.manager->pid) << c.name;
        // Bare compositors are no window managers.
        EXPECT_FALSE(facts.windowManager) << c.name;
    }
}

// Presents are watched only on an overlay a compositor already holds and paints on; the
// watch never asks for one, which would map it over a compositor that paints on the root.
TEST(Compositor, PresentsAreWatchedOnlyOnTheOverlayTheCompositorHolds) {
    const struct {
        const char* name; // nullptr: no compositor
        std::vector<std::string> command;
        bool paintsOnOverlay;
    } cases[] = {{nullptr, {}, false},
                 {"xcompmgr", Command(kXcompmgr), false},
                 {"compton", Command(kCompton), false},
                 {"compton --paint-on-overlay", Command(kComptonOnOverlay), true},
                 {"picom", Command(kPicom), true}};
    for (const auto& c : cases) {
        const char* name = c.name ? c.name : "no compositor";
        if (!c.command.empty() && !Installed(c.command.front())) {
            std::printf("skipped %s: %s is not installed\n", name, c.command.front().c_str());
            continue;
        }
        const XScreen screen(c.command);
        ASSERT_FALSE(screen.display.empty());
        if (!c.command.empty()) {
            ASSERT_TRUE(screen.composited) << name << ": " << screen.manager->Errors();
        }
        const XcbConnection x(screen.display);
        if (c.paintsOnOverlay)
            WaitFor([&] { return HeldOverlay(x) != XCB_NONE; });
        const xcb_window_t held = HeldOverlay(x);
        EXPECT_EQ(held != XCB_NONE, c.paintsOnOverlay) << name;
        const auto watch = PresentWatch::IfPaintedOnOverlay(screen.display, 64);
        EXPECT_EQ(bool(watch), c.paintsOnOverlay) << name;
        if (watch) {
            EXPECT_EQ(watch->Overlay(), held) << name;
        }
        // Watching made no overlay of its own.
        EXPECT_EQ(HeldOverlay(x), held) << name;
    }
}

// A window manager of the test's own, named as each of ICCCM's and EWMH's ways allow: the
// name reaches the report as UTF-8, whatever its encoding on the server.
TEST(DisplayFacts, TheWindowManagersNameIsReadInItsOwnEncoding) {
    const std::string utf8 = "Fen\xC3\xAAtre"; // "Fenêtre"
    const struct {
        const char* what;
        const char* property;
        const char* type;
        std::string value;
    } cases[] = {{"WM_NAME in Latin-1 (STRING)", "WM_NAME", "STRING", "Fen\xEAtre"},
                 {"WM_NAME in UTF8_STRING", "WM_NAME", "UTF8_STRING", utf8},
                 {"_NET_WM_NAME", "_NET_WM_NAME", "UTF8_STRING", utf8}};
    const XScreen screen;
    ASSERT_FALSE(screen.display.empty());
    for (const auto& c : cases) {
        const XDisplay x = Open(screen.display);
        ASSERT_TRUE(x) << screen.display;
        const Window check = MapWindow(x.get(), 0, 0, 1, 1);
        const Atom checkAtom = XInternAtom(x.get(), "_NET_SUPPORTING_WM_CHECK", False);
        for (const Window on : {DefaultRootWindow(x.get()), check})
            XChangeProperty(x.get(), on, checkAtom, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&check), 1);
        XChangeProperty(x.get(), check, XInternAtom(x.get(), c.property, False),
                        XInternAtom(x.get(), c.type, False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(c.value.data()),
                        int(c.value.size()));
        XSync(x.get(), False);
        EXPECT_EQ(ReadDisplayFacts(screen.display).windowManager, utf8) << c.what;
        XDeleteProperty(x.get(), DefaultRootWindow(x.get()), checkAtom);
        XSync(x.get(), False);
    }
}

TEST(Compositor, PicomsPresentsGiveTheServersVblankRate) {
    if (!Installed(kPicom[0]))
        GTEST_SKIP() << "picom is not installed here";
    const XScreen screen(Command(kPicom));
    ASSERT_TRUE(screen.composited) << screen.manager->Errors();
    const auto watch = OverlayPresents(screen.display, 4096);
    ASSERT_TRUE(watch);
    const XDisplay x = Open(screen.display);
    ASSERT_TRUE(x);
    const Window window = MapWindow(x.get(), 10, 10, 200, 200);
    const GC gc = XCreateGC(x.get(), window, 0, nullptr);
    // A copy every few ms keeps picom presenting; the fact is the server's, at any pace.
    constexpr uint64_t kPresents = 30;
    const bool enough = WaitFor([&] {
        XSetForeground(x.get(), gc, unsigned(watch->Count() % 2 ? 0xffffff : 0x000000));
        XFillRectangle(x.get(), window, gc, 0, 0, 200, 200);
        XSync(x.get(), False);
        return watch->Count() >= kPresents;
    });
    XFreeGC(x.get(), gc);
    ASSERT_TRUE(enough) << watch->Count() << " presents";
    std::vector<PresentSample> presents;
    for (uint64_t i = 0; i < watch->Count(); ++i)
        presents.push_back(watch->At(i));
    const auto figures = PresentFiguresOf(presents, {});
    ASSERT_TRUE(figures);
    EXPECT_GT(figures->vblankHz, 30);
    EXPECT_LT(figures->vblankHz, 120);
    for (size_t i = 1; i < presents.size(); ++i)
        EXPECT_GT(presents[i].msc, presents[i - 1].msc) << "vsync: one present a vblank at most";
}

TEST(Visibility, ThePaintBoxIsHiddenByAWindowOverItOrTheScreensEdge) {
    const XScreen screen;
    ASSERT_FALSE(screen.display.empty());
    const XDisplay x = Open(screen.display);
    ASSERT_TRUE(x);
    // The box: 200 x 100 at (10, 10) of a 400 x 300 window at (100, 100).
    const TRect box = RectAt(10, 10, 200, 100);
    const struct {
        const char* what;
        std::function<void(Window)> change;
        bool hidden;
    } cases[] = {
        {"a window over a corner of the box", [&](Window) { MapWindow(x.get(), 300, 200, 50, 50); },
         true},
        {"a window beside the box, over its window only",
         [&](Window) { MapWindow(x.get(), 320, 100, 50, 50); }, false},
        {"the window moved partly off the screen",
         [&](Window own) { XMoveWindow(x.get(), own, -50, 100); }, true},
        {"the window moved elsewhere on the screen",
         [&](Window own) { XMoveWindow(x.get(), own, 600, 500); }, false},
    };
    for (const auto& c : cases) {
        const Window own = MapWindow(x.get(), 100, 100, 400, 300);
        VisibilityWatch watch(screen.display, uint32_t(own), box, 0);
        const VisibilityWatch::Mark start = watch.Now();
        EXPECT_FALSE(watch.HiddenSince(start)) << c.what;
        const uint64_t looks = watch.Looks();
        c.change(own);
        XSync(x.get(), False);
        // Every change above reaches the watch as a structure change: it looks again.
        ASSERT_TRUE(WaitFor([&] { return watch.Looks() > looks; })) << c.what;
        EXPECT_EQ(watch.HiddenSince(start), c.hidden) << c.what;
        // Nothing of this case stays for the next.
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        XQueryTree(x.get(), DefaultRootWindow(x.get()), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count; ++i)
            XDestroyWindow(x.get(), children[i]);
        XFree(children);
        XSync(x.get(), False);
    }
}

TEST(Visibility, UnderACompositorOnlyAWindowIsACover) {
    if (!Installed(kPicom[0]))
        GTEST_SKIP() << "picom is not installed here";
    const XScreen screen(Command(kPicom));
    ASSERT_TRUE(screen.composited) << screen.manager->Errors();
    const auto present = OverlayPresents(screen.display, 64);
    ASSERT_TRUE(present);
    const XDisplay x = Open(screen.display);
    ASSERT_TRUE(x);
    const Window own = MapWindow(x.get(), 100, 100, 400, 300);
    const VisibilityWatch watch(screen.display, uint32_t(own), RectAt(10, 10, 200, 100),
                                present->Overlay());
    EXPECT_FALSE(watch.HiddenSince(watch.Now()));
    // A window over it is still seen as one under a compositor.
    const uint64_t looks = watch.Looks();
    const VisibilityWatch::Mark start = watch.Now();
    MapWindow(x.get(), 150, 150, 20, 20);
    ASSERT_TRUE(WaitFor([&] { return watch.Looks() > looks; }));
    EXPECT_TRUE(watch.HiddenSince(start));
}

Json Sweep(const XScreen& screen, const TempFolder& folder) {
    Child sweep({kSweep, "--display=" + screen.display, "--modes=Client Forced", "--rates=1000",
                 "--seconds=1", "--warmup=0.5", "--json=" + folder / "run.json"},
                EnvironmentFor(screen.display));
    EXPECT_EQ(sweep.Wait(120000), 0) << sweep.Errors();
    const std::string text = Child::Contents(folder / "run.json");
    return text.empty() ? Json() : Json::parse(text);
}

TEST(SweepScreen, RecordsTheCompositorItsPresentsAndTheMachine) {
    if (!Installed(kPicom[0]))
        GTEST_SKIP() << "picom is not installed here";
    const XScreen screen(Command(kPicom));
    ASSERT_TRUE(screen.composited) << screen.manager->Errors();
    const TempFolder folder;
    const Json report = Sweep(screen, folder);
    ASSERT_TRUE(report.is_object());
    const Json& machine = report["machine"];
    EXPECT_EQ(machine["compositor"]["name"], "picom");
    EXPECT_EQ(machine["compositor"]["pid"], screen.manager->pid);
    EXPECT_EQ(machine["display"], screen.display);
    EXPECT_EQ(machine["x_server"].get<std::string>().rfind("The X.Org Foundation ", 0), 0u);
    EXPECT_EQ(machine["x_server"].get<std::string>().find("1210"), std::string::npos);
    EXPECT_TRUE(machine["window_manager"].is_null());
    EXPECT_EQ(machine["load_average"]["start"].size(), 3u);
    EXPECT_EQ(machine["load_average"]["end"].size(), 3u);
    EXPECT_TRUE(machine.contains("refresh_hz"));
    EXPECT_EQ(report["frame"], report["settings"]["frame"]);
    EXPECT_EQ(report["command_line"][0], kSweep);
    const Json& cell = report["cells"].at(0);
    EXPECT_EQ(cell["rate_run"], 1000.0);
    EXPECT_GE(cell["missed_ticks"].get<int64_t>(), 0);
    EXPECT_EQ(cell["obscured"], false);
    ASSERT_TRUE(cell["present"].is_object()) << cell.dump();
    EXPECT_GT(cell["present"]["vblank_hz"].get<double>(), 30);
    EXPECT_LT(cell["present"]["vblank_hz"].get<double>(), 120);
    EXPECT_GE(cell["present"]["missed_vblanks"].get<int64_t>(), 0);
    std::printf("under picom: compositor %s, present %s\n", machine["compositor"].dump().c_str(),
                cell["present"].dump().c_str());
}

TEST(SweepScreen, WithoutACompositorThereIsNoneAndNoPresents) {
    const XScreen screen;
    const TempFolder folder;
    const Json report = Sweep(screen, folder);
    ASSERT_TRUE(report.is_object());
    EXPECT_TRUE(report["machine"]["compositor"].is_null());
    const Json& cell = report["cells"].at(0);
    EXPECT_TRUE(cell["present"].is_null());
    EXPECT_EQ(cell["obscured"], false);
}

// Whether any window on the display is viewable.
bool AnyViewable(Display* x) {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    bool viewable = false;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count))
        for (unsigned i = 0; i < count && !viewable; ++i) {
            XWindowAttributes attributes;
            viewable = XGetWindowAttributes(x, children[i], &attributes) &&
                       attributes.map_state == IsViewable;
        }
    XFree(children);
    return viewable;
}

TEST(SweepScreen, CellsMeasuredUnderAWindowAreObscured) {
    const XScreen screen;
    ASSERT_FALSE(screen.display.empty());
    const XDisplay x = Open(screen.display);
    ASSERT_TRUE(x);
    const TempFolder folder;
    Child sweep({kSweep, "--display=" + screen.display, "--modes=Client Forced", "--rates=50,60,70",
                 "--seconds=1", "--warmup=0.3", "--json=" + folder / "run.json"},
                EnvironmentFor(screen.display));
    ASSERT_TRUE(WaitFor([&] { return AnyViewable(x.get()); }));
    // Held still while the cover goes over it, so that the cells not yet begun are all
    // measured under it, however slow the machine.
    kill(sweep.pid, SIGSTOP);
    const std::string said = sweep.Errors();
    size_t begun = 0;
    for (size_t at = said.find("cell "); at != std::string::npos; at = said.find("cell ", at + 1))
        ++begun;
    MapWindow(x.get(), 0, 0, 1280, 1024);
    kill(sweep.pid, SIGCONT);
    ASSERT_EQ(sweep.Wait(120000), 0) << sweep.Errors();
    const Json report = Json::parse(Child::Contents(folder / "run.json"));
    ASSERT_EQ(report["cells"].size(), 3u);
    if (begun >= 3)
        GTEST_SKIP() << "every cell had begun before the sweep could be held";
    for (size_t i = begun; i < 3; ++i)
        EXPECT_EQ(report["cells"][i]["obscured"], true) << "cell " << i + 1;
}

TEST(SweepScreen, APaintBoxPartlyOffTheScreenIsObscured) {
    const XScreen screen({}, "320x240x24"); // smaller than the window
    const TempFolder folder;
    const Json report = Sweep(screen, folder);
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report["cells"].at(0)["obscured"], true);
}

} // namespace
