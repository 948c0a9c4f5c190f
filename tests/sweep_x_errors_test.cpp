// X protocol errors on the observers' own connections stay there: the trap alone, on an
// Xvfb of the test's own, and tamrix-sweep as a process on an Xvnc of its own whose screen
// the test shrinks during a cell. Xvnc's part is skipped where it is not installed.
#include "observers/xlib_errors.h"
#include "support/child_process.h"
#include "support/late_act.h"
#include "support/own_server.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h> // before the X headers, which define None
#include <nlohmann/json.hpp>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xrandr.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

const std::string kSweep = TAMRIX_SWEEP;
const char* const kXvnc = "/usr/bin/Xvnc";
constexpr int kDeadlineS = 60; // only a hang reaches it
using Json = nlohmann::json;
using Connection = std::unique_ptr<Display, int (*)(Display*)>;

bool WaitFor(const std::function<bool()>& done, int seconds = kDeadlineS) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
}

// What reaches the process-wide handler, as the toolkit's would (which ends the program).
std::atomic<int> g_processWide{0};
int CountProcessWide(Display*, XErrorEvent*) {
    ++g_processWide;
    return 0;
}

TEST(XlibErrorTrap, KeepsItsConnectionsErrorsFromTheProcessWideHandler) {
    const OwnXServer xvfb({"/usr/bin/Xvfb", "-nolisten", "tcp"});
    ASSERT_FALSE(xvfb.display.empty()) << xvfb.server->Errors();
    const auto previous = XSetErrorHandler(CountProcessWide);
    g_processWide = 0;
    {
        Connection other(XOpenDisplay(xvfb.display.c_str()), XCloseDisplay);
        Display* d = XOpenDisplay(xvfb.display.c_str());
        ASSERT_TRUE(other && d);
        int damageEvents = 0, damageErrors = 0;
        ASSERT_TRUE(XDamageQueryExtension(d, &damageEvents, &damageErrors));
        auto trap = std::make_unique<XlibErrorTrap>(d);
        // A request without a reply, its error read with the events, never synced.
        XMapWindow(d, 0x7fffff);
        XFlush(d);
        ASSERT_TRUE(WaitFor([&] {
            while (XPending(d) > 0) {
                XEvent event;
                XNextEvent(d, &event);
            }
            return trap->Count() == 1;
        }));
        EXPECT_EQ(trap->LastCode(), BadWindow);
        // The damage of a window another client destroyed is gone with it: BadDamage.
        const Window window = XCreateSimpleWindow(other.get(), DefaultRootWindow(other.get()), 0, 0,
                                                  10, 10, 0, 0, 0);
        XSync(other.get(), False);
        const Damage damage = XDamageCreate(d, window, XDamageReportRawRectangles);
        XSync(d, False);
        XDestroyWindow(other.get(), window);
        XSync(other.get(), False);
        XDamageDestroy(d, damage);
        XSync(d, False);
        EXPECT_EQ(trap->Count(), 2u);
        EXPECT_EQ(trap->LastCode(), damageErrors + BadDamage);
        // One more left for the close to meet.
        XMapWindow(d, 0x7ffffe);
        XCloseDisplay(d);
        trap.reset();
        EXPECT_EQ(g_processWide, 0);
        // An untrapped connection's errors still go to the process-wide handler.
        XMapWindow(other.get(), 0x7ffffd);
        XSync(other.get(), False);
        EXPECT_EQ(g_processWide, 1);
    }
    XSetErrorHandler(previous);
}

#define SKIP_WITHOUT_XVNC()                                                                        \
    if (access(kXvnc, X_OK) != 0)                                                                  \
    GTEST_SKIP() << kXvnc << " is not installed (Debian's tigervnc-standalone-server)"

// Sets the screen to one of RandR's sizes; false where it has none of that size.
bool SetScreenSize(const std::string& name, int width, int height) {
    const Connection x(XOpenDisplay(name.c_str()), XCloseDisplay);
    if (!x)
        return false;
    const Window root = DefaultRootWindow(x.get());
    int count = 0;
    XRRScreenSize* sizes = XRRSizes(x.get(), DefaultScreen(x.get()), &count);
    const std::unique_ptr<XRRScreenConfiguration, void (*)(XRRScreenConfiguration*)> config(
        XRRGetScreenInfo(x.get(), root), XRRFreeScreenConfigInfo);
    if (!config)
        return false;
    Rotation rotation = 0;
    XRRConfigCurrentConfiguration(config.get(), &rotation);
    for (int i = 0; i < count; ++i)
        if (sizes[i].width == width && sizes[i].height == height)
            return XRRSetScreenConfig(x.get(), config.get(), root, i, rotation, CurrentTime) ==
                   Success;
    return false;
}

// The screen shrunk under the second cell: the watch reads within the new size, the cell is
// marked, and the sweep ends as it would have, with every report written.
TEST(SweepXErrors, AScreenShrunkMidCellEndsTheSweepAsUsual) {
    SKIP_WITHOUT_XVNC();
    struct Outcome {
        bool shrunk = false;
        int status = -1;
        std::string errors, output;
        std::vector<std::string> files;
        Json report;
    };
    const auto attempt = [](double seconds) {
        Outcome outcome;
        const OwnXServer xvnc({kXvnc, "-SecurityTypes", "None", "-localhost", "-nolisten",
                               "tcp", "-rfbport", "-1", "-geometry", "1280x1024", "-depth", "24"});
        if (xvnc.display.empty()) {
            ADD_FAILURE() << "Xvnc did not start: " << xvnc.server->Errors();
            return outcome;
        }
        const TempFolder folder;
        Child sweep({kSweep, "--display=" + xvnc.display, "--modes=client-forced",
                     "--rates=100,200", SecondsOption(seconds), "--json=" + folder / "r.json",
                     "--csv=" + folder / "r.csv", "--html=" + folder / "r.html",
                     "--markdown=" + folder / "r.md"},
                    Environment([](const std::string&) { return true; }));
        const auto said = [&] { return sweep.Errors().find("cell 2 of 2") != std::string::npos; };
        if (WaitFor([&] { return said() || sweep.Wait(0) >= 0; }) && said())
            outcome.shrunk = SetScreenSize(xvnc.display, 800, 600);
        outcome.status = sweep.Wait(kDeadlineS * 1000);
        outcome.errors = sweep.Errors();
        outcome.output = sweep.Output();
        outcome.files = folder.Files();
        outcome.report = Json::parse(Child::Contents(folder / "r.json"), nullptr, false);
        return outcome;
    };
    // Late: the second cell was measured to its end before the screen shrunk.
    const Outcome outcome = UntilTheActLandsInItsCell(3, attempt, [](const Outcome& o) {
        return o.report.is_object() && o.report["cells"].size() == 2 &&
               o.report["cells"][1]["screen_resized"] == false;
    });
    ASSERT_TRUE(outcome.shrunk) << outcome.errors;
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("BadMatch"), std::string::npos) << outcome.errors;
    std::vector<std::string> files = outcome.files;
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"r.csv", "r.html", "r.json", "r.md"}));
    const Json& report = outcome.report;
    ASSERT_TRUE(report.is_object()) << outcome.errors;
    ASSERT_EQ(report["cells"].size(), 2u);
    EXPECT_EQ(report["complete"], true);
    EXPECT_EQ(report["cells"][0]["screen_resized"], false);
    EXPECT_EQ(report["cells"][1]["screen_resized"], true);
    EXPECT_NE(outcome.output.find("(screen resized)"), std::string::npos) << outcome.output;
}

} // namespace
