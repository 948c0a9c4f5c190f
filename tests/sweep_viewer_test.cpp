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
#include <atomic>
#include <chrono>
#include <optional>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kSweep = TAMRIX_SWEEP;
const char* const kXvnc = "/usr/bin/Xvnc";
constexpr int kDeadlineS = 300; // only a hang reaches it
constexpr int32_t kFrameW = MarkerWindow::kWidth, kFrameH = MarkerWindow::kHeight;
const TRect kScreen = RectAt(0, 0, 1280, 1024); // the private Xvnc's
using Json = nlohmann::json;

#define SKIP_WITHOUT_XVNC()                                                                        \
    if (access(kXvnc, X_OK) != 0)                                                                  \
    GTEST_SKIP() << kXvnc << " is not installed (Debian's tigervnc-standalone-server)"

TEST(VncViewer, CountsUpdatesAndReadsFrameNumbersThatIncrease) {
    SKIP_WITHOUT_XVNC();
    const PrivateXvnc xvnc;
    ASSERT_FALSE(xvnc.display.empty()) << "Xvnc did not start: " << xvnc.server->Errors();
    const TRect box = RectAt(100, 60, kFrameW, kFrameH);
    MarkerWindow window(xvnc.display, box.left, box.top);
    ASSERT_TRUE(window.Open());
    window.Show(1, 1);
    VncViewer viewer(
        *ParseViewerAddress(xvnc.Url()), [box] { return std::optional(box); },
        *TopMarker(kFrameW, kFrameH), *BottomMarker(kFrameW, kFrameH), 100000, kScreen);
    const auto shows = [&](int32_t frame) {
        return [&viewer, frame] {
            const auto updates = *viewer.UpdatesSince(0);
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
    const auto updates = *viewer.UpdatesSince(0);
    EXPECT_FALSE(viewer.Lost());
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
    const ViewerUpdate last = viewer.UpdatesSince(0)->back();
    EXPECT_EQ(last.top, kFrames + 2);
    EXPECT_TRUE(ReadMarkers(last.top, last.bottom).torn);
}

TEST(VncViewer, ANearbyWindowIsNoUpdateOverThePaintBox) {
    SKIP_WITHOUT_XVNC();
    const PrivateXvnc xvnc;
    ASSERT_FALSE(xvnc.display.empty()) << "Xvnc did not start: " << xvnc.server->Errors();
    const TRect box = RectAt(100, 60, kFrameW, kFrameH);
    MarkerWindow inside(xvnc.display, box.left, box.top), beside(xvnc.display, 700, 600);
    ASSERT_TRUE(inside.Open() && beside.Open());
    inside.Show(5, 5);
    VncViewer viewer(
        *ParseViewerAddress(xvnc.Url()), [box] { return std::optional(box); },
        *TopMarker(kFrameW, kFrameH), *BottomMarker(kFrameW, kFrameH), 1000, kScreen);
    ASSERT_TRUE(WaitFor([&] { return viewer.Count() > 0; }));
    const uint64_t before = viewer.Count();
    for (int frame = 10; frame < 20; ++frame)
        beside.Show(uint64_t(frame), uint64_t(frame));
    inside.Show(6, 6); // last, so that all of the above has reached the viewer by its update
    ASSERT_TRUE(WaitFor([&] { return viewer.UpdatesSince(0)->back().bottom == 6; }));
    EXPECT_EQ(viewer.Count(), before + 1);
}

// Each drawing beside the box its own update (one at a time, each waited for), none of
// which touched the box: none is counted, and the box's next update is.
TEST(VncViewer, UpdatesBesideThePaintBoxAreNeverCounted) {
    SKIP_WITHOUT_XVNC();
    const PrivateXvnc xvnc;
    ASSERT_FALSE(xvnc.display.empty()) << "Xvnc did not start: " << xvnc.server->Errors();
    const TRect box = RectAt(100, 60, kFrameW, kFrameH);
    MarkerWindow inside(xvnc.display, box.left, box.top), beside(xvnc.display, 700, 600);
    ASSERT_TRUE(inside.Open() && beside.Open());
    inside.Show(5, 5);
    VncViewer viewer(
        *ParseViewerAddress(xvnc.Url()), [box] { return std::optional(box); },
        *TopMarker(kFrameW, kFrameH), *BottomMarker(kFrameW, kFrameH), 1000, kScreen);
    ASSERT_TRUE(WaitFor([&] { return viewer.Count() > 0; }));
    const uint64_t before = viewer.Count();
    constexpr int kBeside = 10;
    for (int frame = 10; frame < 10 + kBeside; ++frame) {
        const uint64_t received = viewer.Received();
        beside.Show(uint64_t(frame), uint64_t(frame));
        ASSERT_TRUE(WaitFor([&] { return viewer.Received() > received; })) << frame;
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // a pace, not a check
    }
    EXPECT_EQ(viewer.Count(), before);
    inside.Show(6, 6);
    ASSERT_TRUE(WaitFor([&] { return viewer.Count() > before; }));
    EXPECT_EQ(viewer.UpdatesSince(before)->front().bottom, 6);
}

// An RFB server of the test's own on the loopback, as hostile as asked: the size it
// announces, a pause before each of its handshake's messages, and a change of size it
// sends once the viewer has asked for its first update. It counts the connections made.
class FakeRfbServer {
public:
    struct Behaviour {
        uint16_t width = 640, height = 480;
        std::chrono::milliseconds pause{0};   // before each of the handshake's messages
        std::optional<std::pair<uint16_t, uint16_t>> resizeTo; // after the first request
        int accepts = 1000; // connections taken; later ones are refused
    };
    static Behaviour Announcing(uint16_t width, uint16_t height) {
        Behaviour b;
        b.width = width;
        b.height = height;
        return b;
    }
    explicit FakeRfbServer(Behaviour behaviour) : m_behaviour(behaviour) {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            listen(m_listener, 8) == 0 &&
            getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~FakeRfbServer() {
        shutdown(m_listener, SHUT_RDWR);
        for (int fd : m_peers)
            shutdown(fd, SHUT_RDWR);
        m_thread.join();
        close(m_listener);
        for (int fd : m_peers)
            close(fd);
    }
    std::string Url() const { return "vnc://127.0.0.1:" + std::to_string(m_port); }
    int Connections() const { return m_connections.load(); }
    bool ResizeSent() const { return m_resized.load(); }

private:
    // One viewer at a time, to its end; the connection is kept open after the script.
    void Serve() {
        while (true) {
            const int peer = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0)
                return;
            m_peers.push_back(peer);
            if (++m_connections == m_behaviour.accepts)
                shutdown(m_listener, SHUT_RDWR); // nobody listens any more
            Talk(peer);
        }
    }
    bool Send(int fd, const std::vector<uint8_t>& bytes) {
        std::this_thread::sleep_for(m_behaviour.pause); // the server's own slowness
        return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    static bool Receive(int fd, size_t count) {
        std::vector<uint8_t> bytes(count);
        size_t got = 0;
        while (got < count) {
            const ssize_t n = read(fd, bytes.data() + got, count - got);
            if (n <= 0)
                return false;
            got += size_t(n);
        }
        return true;
    }
    static void Put16(std::vector<uint8_t>& out, uint16_t v) {
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    }
    void Talk(int fd) {
        const std::string version = "RFB 003.008\n";
        if (!Send(fd, {version.begin(), version.end()}) || !Receive(fd, version.size()))
            return;
        if (!Send(fd, {1, 1}) || !Receive(fd, 1) || !Send(fd, {0, 0, 0, 0}) || !Receive(fd, 1))
            return; // one security type, None; its result, success; the client's init
        std::vector<uint8_t> init;
        Put16(init, m_behaviour.width);
        Put16(init, m_behaviour.height);
        // 32 bits a pixel, depth 24, little-endian true colour 0xRRGGBB, and no name.
        init.insert(init.end(), {32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0});
        init.insert(init.end(), {0, 0, 0, 0});
        if (!Send(fd, init) || !m_behaviour.resizeTo)
            return;
        // SetPixelFormat, then SetEncodings with its count, then the update request.
        std::vector<uint8_t> head(4);
        if (!Receive(fd, 20) || read(fd, head.data(), 4) != 4 ||
            !Receive(fd, size_t(head[2] << 8 | head[3]) * 4) || !Receive(fd, 10))
            return;
        m_behaviour.pause = {};
        std::vector<uint8_t> update = {0, 0, 0, 1, 0, 0, 0, 0};
        Put16(update, m_behaviour.resizeTo->first);
        Put16(update, m_behaviour.resizeTo->second);
        update.insert(update.end(), {0xFF, 0xFF, 0xFF, 0x21}); // DesktopSize, -223
        m_resized = Send(fd, update);
    }

    Behaviour m_behaviour;
    int m_listener = -1, m_port = 0;
    std::vector<int> m_peers;
    std::atomic<int> m_connections{0};
    std::atomic<bool> m_resized{false};
    std::thread m_thread;
};

VncViewer ViewerOf(const FakeRfbServer& server, double connectSeconds = VncViewer::kConnectSeconds) {
    return VncViewer(
        *ParseViewerAddress(server.Url()), [] { return std::optional(RectAt(0, 0, 10, 10)); },
        *TopMarker(kFrameW, kFrameH), *BottomMarker(kFrameW, kFrameH), 1000, kScreen,
        connectSeconds);
}

// What the viewer holds in memory at most for a screen of the test's size, in KiB: the
// picture and the ring of updates with a page to spare.
constexpr int64_t kMostKib =
    int64_t(1280) * 1024 * 4 / 1024 + 1000 * int64_t(sizeof(ViewerUpdate)) / 1024 + 16;

TEST(VncViewer, AFramebufferLargerThanTheScreenIsRefusedWithItsSize) {
    const FakeRfbServer server(FakeRfbServer::Announcing(16384, 16384));
    try {
        ViewerOf(server);
        ADD_FAILURE() << "a 16384×16384 framebuffer was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("16384×16384"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("1280×1024"), std::string::npos) << e.what();
    }
}

TEST(VncViewer, AResizePastTheScreenMidSessionEndsTheViewerWithoutTakingIt) {
    FakeRfbServer::Behaviour hostile;
    hostile.resizeTo = std::pair<uint16_t, uint16_t>(16384, 16384);
    const FakeRfbServer server(hostile);
    const VncViewer viewer = ViewerOf(server);
    ASSERT_TRUE(WaitFor([&] { return viewer.Lost(); }));
    EXPECT_TRUE(server.ResizeSent());
    EXPECT_NE(viewer.LostReason().find("16384×16384"), std::string::npos) << viewer.LostReason();
    EXPECT_LE(viewer.ResidentKib(), kMostKib);
}

// Every message of the handshake in time for a read's own timeout, the whole of it not in
// time for the connection's one deadline.
TEST(VncViewer, AHandshakeSlowerThanItsDeadlineIsRefused) {
    FakeRfbServer::Behaviour slow;
    slow.pause = std::chrono::milliseconds(600); // four pauses: 2.4 s at the least
    const FakeRfbServer server(slow);
    try {
        ViewerOf(server, 1);
        ADD_FAILURE() << "a handshake of 2.4 s at the least was finished within 1 s";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("within 1 s"), std::string::npos) << e.what();
    }
    EXPECT_EQ(server.Connections(), 1);
}

// The sweep connects once, whatever its cells: a server that would refuse a third viewer
// serves it to the end (a viewer made per cell failed at the second cell's set-up).
TEST(SweepViewer, OneConnectionServesTheWholeSweep) {
    FakeRfbServer::Behaviour twice = FakeRfbServer::Announcing(640, 480);
    twice.accepts = 2;
    const FakeRfbServer server(twice);
    Child sweep({kSweep, "--viewer=" + server.Url(), "--xvfb", "--modes=Client Forced",
                 "--rates=100,200", "--seconds=0.3", "--warmup=0", "--json=-"},
                Everything());
    ASSERT_EQ(sweep.Wait(kDeadlineS * 1000), 0) << sweep.Errors();
    EXPECT_EQ(Json::parse(sweep.Output())["cells"].size(), 2u);
    EXPECT_EQ(server.Connections(), 1);
}

TEST(SweepViewer, AFramebufferLargerThanTheScreenIsOneLineAndStatus2) {
    const FakeRfbServer server(FakeRfbServer::Announcing(16384, 16384));
    const TempFolder folder;
    Child sweep({kSweep, "--viewer=" + server.Url(), "--xvfb", "--rates=100", "--seconds=0.2",
                 "--warmup=0", "--json=" + folder / "out.json"},
                Everything());
    EXPECT_EQ(sweep.Wait(kDeadlineS * 1000), 2);
    const std::string errors = sweep.Errors();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find("16384×16384"), std::string::npos) << errors;
    EXPECT_EQ(folder.Files(), std::vector<std::string>{});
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
