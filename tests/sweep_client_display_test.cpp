// A remote client's own screen: the watch alone on a private Xvfb, finding and following
// a window of markers, and tamrix-sweep with --client-display on an Xvnc whose screen a
// real VNC client (TigerVNC's xtigervncviewer) shows on a second private Xvfb. Skipped
// where a server or the client is not installed.
#include "observers/client_screen.h"
#include "support/child_process.h"
#include "support/private_server.h"
#include "support/sweep_checks.h"
#include "support/temp_folder.h"
#include "figures/frame_marker.h"

#include <gtest/gtest.h> // before the X headers, which define None
#include <nlohmann/json.hpp>

#include "support/marker_window.h" // X's headers

#include <algorithm>
#include <string>
#include <vector>

namespace {

const std::string kSweep = TAMRIX_SWEEP;
const char* const kXvfb = "/usr/bin/Xvfb";
const char* const kXvnc = "/usr/bin/Xvnc";
const char* const kVncClient = "/usr/bin/xtigervncviewer";
constexpr int32_t kFrameW = MarkerWindow::kWidth, kFrameH = MarkerWindow::kHeight;
using Json = nlohmann::json;

#define SKIP_WITHOUT(program, package)                                                             \
    if (access(program, X_OK) != 0)                                                                \
    GTEST_SKIP() << program << " is not installed (Debian's " package ")"

struct PrivateXvfb : PrivateServer {
    explicit PrivateXvfb(const std::string& size = "1280x1024x24")
        : PrivateServer(kXvfb, {"-nolisten", "tcp", "-screen", "0", size}) {}
};

ClientScreen WatchOf(const std::string& display) {
    return ClientScreen(display, 100000);
}

// The top marker's place on the screen of a window at x, y.
TPoint TopMarkerOf(int32_t x, int32_t y) {
    return {x + TopMarker(kFrameW, kFrameH)->left, y + TopMarker(kFrameW, kFrameH)->top};
}

bool Shows(const ClientScreen& watch, int32_t frame) {
    const auto updates = watch.Updates();
    return !updates.empty() && updates.back().bottom == frame;
}

TEST(ClientScreen, FindsTheBoxCountsItsRepaintsAndFollowsItWhenItMoves) {
    SKIP_WITHOUT(kXvfb, "xvfb");
    const PrivateXvfb xvfb;
    ASSERT_FALSE(xvfb.display.empty()) << "Xvfb did not start: " << xvfb.server->Errors();
    MarkerWindow window(xvfb.display, 137, 203);
    ASSERT_TRUE(window.Open());
    window.Show(1, 1);
    ClientScreen watch(WatchOf(xvfb.display));
    ASSERT_TRUE(WaitFor([&] { return watch.FoundAt().has_value(); }));
    EXPECT_EQ(watch.Place(), TopMarkerOf(137, 203));

    constexpr int kFrames = 30;
    for (int frame = 2; frame <= kFrames; ++frame)
        window.Show(uint64_t(frame), uint64_t(frame));
    ASSERT_TRUE(WaitFor([&] { return Shows(watch, kFrames); }));
    // Each repaint read whole, never torn, its frame never older than the one before.
    std::vector<int32_t> frames;
    for (const ViewerUpdate& u : watch.Updates()) {
        if (u.bottom == kFrameUnread)
            continue;
        EXPECT_EQ(u.top, u.bottom);
        if (frames.empty() || frames.back() != u.bottom)
            frames.push_back(u.bottom);
    }
    EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()));
    EXPECT_GE(frames.front(), 2); // frame 1 was drawn before the watch began
    EXPECT_EQ(frames.back(), kFrames);
    EXPECT_LE(watch.Updates().size(), size_t(kFrames - 1)); // a repaint per frame at most

    // A picture holding two frames.
    window.Show(kFrames + 2, kFrames + 1);
    ASSERT_TRUE(WaitFor([&] { return Shows(watch, kFrames + 1); }));
    EXPECT_EQ(watch.Updates().back().top, kFrames + 2);

    // Moved clear of where it was: found again at its new place, and read there.
    const auto found = *watch.FoundAt();
    window.Move(700, 650);
    constexpr int kFirstMoved = 40;
    const auto readThere = [&] {
        return watch.FoundAt() > found && !watch.Updates().empty() &&
               watch.Updates().back().bottom >= kFirstMoved;
    };
    int frame = kFirstMoved;
    // A frame at a time until one is read at the new place.
    ASSERT_TRUE(WaitFor([&] {
        if (readThere())
            return true;
        window.Show(uint64_t(frame), uint64_t(frame));
        ++frame;
        return false;
    }));
    EXPECT_EQ(watch.Place(), TopMarkerOf(700, 650));
    EXPECT_FALSE(watch.Overflowed());
}

TEST(ClientScreen, OnlyAPictureWithBothMarkersIsTakenForTheBox) {
    SKIP_WITHOUT(kXvfb, "xvfb");
    const PrivateXvfb xvfb;
    ASSERT_FALSE(xvfb.display.empty()) << "Xvfb did not start: " << xvfb.server->Errors();
    MarkerWindow window(xvfb.display, 10, 10);
    ASSERT_TRUE(window.Open());
    ClientScreen watch(WatchOf(xvfb.display));
    // A window drawn black, without markers: repaints, but no frame to find.
    for (int i = 0; i < 20; ++i)
        window.Move(10 + i, 10);
    EXPECT_FALSE(watch.FoundAt());
    MarkerWindow frame(xvfb.display, 700, 650); // drawn after all of the above
    ASSERT_TRUE(frame.Open());
    frame.Show(3, 3);
    ASSERT_TRUE(WaitFor([&] { return watch.FoundAt().has_value(); }));
    EXPECT_EQ(watch.Place(), TopMarkerOf(700, 650));
}

TEST(ClientScreen, ADisplayThatIsNotThereIsRefused) {
    EXPECT_THROW(WatchOf(":" + std::to_string(FreePort())), std::runtime_error);
}

// The sweep's window on an Xvnc, and a VNC client showing that screen on an Xvfb of its own.
struct ClientPath {
    ClientPath() : xvfb("1600x1200x24") {
        if (xvnc.display.empty() || xvfb.display.empty())
            return;
        client = std::make_unique<Child>(
            std::vector<std::string>{kVncClient, "-display", xvfb.display, "-SecurityTypes", "None",
                                     "-RemoteResize=0", "-AutoSelect=0", "-PreferredEncoding=ZRLE",
                                     "-Shared", "-ViewOnly",
                                     "127.0.0.1::" + std::to_string(xvnc.port)},
            Everything());
    }
    ~ClientPath() {
        if (client) {
            kill(client->pid, SIGTERM);
            client->Wait(30000);
        }
    }
    PrivateXvnc xvnc;
    PrivateXvfb xvfb;
    std::unique_ptr<Child> client;
};

TEST(SweepClientDisplay, ACellIsCountedAtTheClientsOwnScreen) {
    SKIP_WITHOUT(kXvfb, "xvfb");
    SKIP_WITHOUT(kXvnc, "tigervnc-standalone-server");
    SKIP_WITHOUT(kVncClient, "tigervnc-viewer");
    const ClientPath path;
    ASSERT_TRUE(path.client) << path.xvnc.server->Errors() << path.xvfb.server->Errors();
    const TempFolder folder;
    Child sweep({kSweep, "--display=" + path.xvnc.display, "--client-display=" + path.xvfb.display,
                 "--modes=Client Forced,No Refresh", "--rates=100", "--seconds=2", "--warmup=1",
                 "--json=" + folder / "run.json"},
                Everything());
    ASSERT_EQ(sweep.Wait(kServerDeadlineS * 1000), 0) << sweep.Errors();
    const Json report = Json::parse(Child::Contents(folder / "run.json"));
    ASSERT_EQ(report["cells"].size(), 2u);
    EXPECT_EQ(report["cells"][0]["client"]["display"], path.xvfb.display);
    // The box was found and followed: the figures are there, not null.
    ExpectSeenAsDrawn(report["cells"][0], "client", "frames_per_s");
    ExpectNothingNewSeen(report["cells"][1], "client");
}

// Bad values are one line and status 2, with nothing written.
TEST(SweepClientDisplay, BadClientDisplaysAreRefused) {
    SKIP_WITHOUT(kXvfb, "xvfb");
    const TempFolder folder;
    const std::string json = "--json=" + folder / "out.json";
    struct Case {
        std::string display, mentions;
    } cases[] = {
        {"example.com:0", "not an X display of this machine"},
        {"192.168.1.5:1", "not an X display of this machine"},
        {"", "not an X display of this machine"},
        {":" + std::to_string(FreePort()), "cannot open the X display"},
    };
    for (const Case& c : cases)
        ExpectRefused({kSweep, "--xvfb", "--rates=100", "--seconds=0.2", "--warmup=0", json,
                       "--client-display=" + c.display},
                      c.mentions, folder, kServerDeadlineS * 1000);
}

} // namespace
