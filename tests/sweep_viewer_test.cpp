// The sweep's own VNC viewer against a private Xvnc: the viewer alone, reading markers
// drawn into a plain X window, and tamrix-sweep with --viewer, as a process. Skipped
// where Xvnc is not installed.
#include "figures/frame_marker.h"
#include "observers/vnc_viewer.h"
#include "support/child_process.h"
#include "support/private_server.h"
#include "support/sweep_checks.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h> // before the X headers, which define None
#include <nlohmann/json.hpp>

#include "support/marker_window.h" // X's headers

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kSweep = TAMRIX_SWEEP;
const char* const kXvnc = "/usr/bin/Xvnc";
constexpr int kDeadlineS = kServerDeadlineS; // only a hang reaches it
constexpr int32_t kFrameW = MarkerWindow::kWidth, kFrameH = MarkerWindow::kHeight;
using Json = nlohmann::json;

#define SKIP_WITHOUT_XVNC()                                                                        \
    if (access(kXvnc, X_OK) != 0)                                                                  \
    GTEST_SKIP() << kXvnc << " is not installed (Debian's tigervnc-standalone-server)"

TEST(VncViewer, CountsUpdatesAndReadsFrameNumbersThatIncrease) {
    SKIP_WITHOUT_XVNC();
    const PrivateXvnc xvnc;
    ASSERT_FALSE(xvnc.display.empty()) << "Xvnc did not start: " << xvnc.server->Errors();
    const PixelBox box{100, 60, kFrameW, kFrameH};
    MarkerWindow window(xvnc.display, box.x, box.y);
    ASSERT_TRUE(window.Open());
    window.Show(1, 1);
    VncViewer viewer(
        *ParseViewerAddress(xvnc.Url()), [box] { return std::optional(box); },
        *TopMarker(kFrameW, kFrameH), *BottomMarker(kFrameW, kFrameH), 100000);
    const auto shows = [&](int32_t frame) {
        return [&viewer, frame] {
            const auto updates = viewer.Updates();
            return !updates.empty() && updates.back().bottom == frame;
        };
    };
    ASSERT_TRUE(WaitFor(shows(1)));
    constexpr int kFrames = 40;
    for (int frame = 2; frame <= kFrames; ++frame) {
        window.Show(uint64_t(frame), uint64_t(frame));
        std::this_thread::sleep_for(std::chrono::milliseconds(15)); // a pace, not a check
        // One frame between the first and the last is seen, however slow the machine.
        if (frame == kFrames / 2) {
            ASSERT_TRUE(WaitFor(shows(frame)));
        }
    }
    ASSERT_TRUE(WaitFor(shows(kFrames)));
    const auto updates = viewer.Updates();
    EXPECT_FALSE(viewer.Lost());
    EXPECT_FALSE(viewer.Overflowed());
    // Every update read whole, never torn, its frame never older than the one before.
    std::vector<int32_t> frames;
    for (const ViewerUpdate& u : updates) {
        EXPECT_EQ(u.top, u.bottom);
        EXPECT_NE(u.bottom, kFrameUnread);
        if (frames.empty() || frames.back() != u.bottom)
            frames.push_back(u.bottom);
    }
    EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end()));
    EXPECT_GE(frames.size(), 3u); // the first frame, some between, the last
    EXPECT_EQ(frames.front(), 1);
    EXPECT_EQ(frames.back(), kFrames);
    for (size_t i = 1; i < updates.size(); ++i)
        EXPECT_GE(updates[i].at, updates[i - 1].at);

    // A picture holding two frames: its update is torn.
    window.Show(kFrames + 2, kFrames + 1);
    ASSERT_TRUE(WaitFor(shows(kFrames + 1)));
    const ViewerUpdate last = viewer.Updates().back();
    EXPECT_EQ(last.top, kFrames + 2);
    EXPECT_TRUE(ReadMarkers(last.top, last.bottom).torn);
}

TEST(VncViewer, ANearbyWindowIsNoUpdateOverThePaintBox) {
    SKIP_WITHOUT_XVNC();
    const PrivateXvnc xvnc;
    ASSERT_FALSE(xvnc.display.empty()) << "Xvnc did not start: " << xvnc.server->Errors();
    const PixelBox box{100, 60, kFrameW, kFrameH};
    MarkerWindow inside(xvnc.display, box.x, box.y), beside(xvnc.display, 700, 600);
    ASSERT_TRUE(inside.Open() && beside.Open());
    inside.Show(5, 5);
    VncViewer viewer(
        *ParseViewerAddress(xvnc.Url()), [box] { return std::optional(box); },
        *TopMarker(kFrameW, kFrameH), *BottomMarker(kFrameW, kFrameH), 1000);
    ASSERT_TRUE(WaitFor([&] { return !viewer.Updates().empty(); }));
    const size_t before = viewer.Updates().size();
    for (int frame = 10; frame < 20; ++frame)
        beside.Show(uint64_t(frame), uint64_t(frame));
    inside.Show(6, 6); // last, so that all of the above has reached the viewer by its update
    ASSERT_TRUE(WaitFor([&] { return viewer.Updates().back().bottom == 6; }));
    EXPECT_EQ(viewer.Updates().size(), before + 1);
}

TEST(SweepViewer, ACellOnXvncIsCountedAtItsViewer) {
    SKIP_WITHOUT_XVNC();
    const PrivateXvnc xvnc;
    ASSERT_FALSE(xvnc.display.empty()) << "Xvnc did not start: " << xvnc.server->Errors();
    const TempFolder folder;
    Child sweep({kSweep, "--display=" + xvnc.display, "--viewer=" + xvnc.Url(),
                 "--modes=Client Forced,No Refresh", "--rates=100", "--seconds=2", "--warmup=1",
                 "--json=" + folder / "run.json"},
                Everything());
    ASSERT_EQ(sweep.Wait(kDeadlineS * 1000), 0) << sweep.Errors();
    const Json report = Json::parse(Child::Contents(folder / "run.json"));
    ASSERT_EQ(report["cells"].size(), 2u);
    ExpectSeenAsDrawn(report["cells"][0], "viewer", "updates_per_s");
    // Nothing presented, nothing new shown.
    ExpectNothingNewSeen(report["cells"][1], "viewer");
}

TEST(SweepViewer, WithoutTheOptionTheViewerIsNull) {
    SKIP_WITHOUT_XVNC();
    const PrivateXvnc xvnc;
    ASSERT_FALSE(xvnc.display.empty()) << "Xvnc did not start: " << xvnc.server->Errors();
    Child sweep({kSweep, "--display=" + xvnc.display, "--modes=Client Forced", "--rates=100",
                 "--seconds=0.3", "--warmup=0", "--json=-"},
                Everything());
    ASSERT_EQ(sweep.Wait(kDeadlineS * 1000), 0) << sweep.Errors();
    const Json report = Json::parse(sweep.Output());
    ASSERT_EQ(report["cells"].size(), 1u);
    EXPECT_TRUE(report["cells"][0].contains("viewer"));
    EXPECT_TRUE(report["cells"][0]["viewer"].is_null());
}

// Bad values, and a server that is not there, are one line and status 2, with nothing
// written; libvncclient says nothing of its own.
TEST(SweepViewer, BadViewersAreRefused) {
    const TempFolder folder;
    const std::string json = "--json=" + folder / "out.json";
    struct Case {
        std::string viewer, mentions;
    } cases[] = {
        {"vnc://192.168.1.1:5900", "--viewer"},
        {"vnc://example.com:5900", "--viewer"},
        {"vnc://127.0.0.1:0", "--viewer"},
        {"vnc://127.0.0.1:65536", "--viewer"},
        {"vnc://127.0.0.1", "--viewer"},
        {"tcp://127.0.0.1:5900", "--viewer"},
        {"", "--viewer"},
        {"vnc://127.0.0.1:" + std::to_string(FreePort()), "cannot connect"},
    };
    for (const Case& c : cases)
        ExpectRefused({kSweep, "--xvfb", "--rates=100", "--seconds=0.2", "--warmup=0", json,
                       "--viewer=" + c.viewer},
                      c.mentions, folder, kDeadlineS * 1000);
}

} // namespace
