// The sweep's own VNC viewer against a private Xvnc: the viewer alone, reading markers
// drawn into a plain X window, and tamrix-sweep with --viewer, as a process. Skipped
// where Xvnc is not installed.
#include "figures/frame_marker.h"
#include "observers/vnc_viewer.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h> // before the X headers, which define None
#include <nlohmann/json.hpp>

#include <X11/Xlib.h>

#include <netinet/in.h>
#include <sys/socket.h>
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
constexpr int kDeadlineS = 300; // only a hang reaches it
constexpr int32_t kFrameW = 469, kFrameH = 292;
using Json = nlohmann::json;

std::vector<std::string> Everything() {
    return Environment([](const std::string&) { return true; });
}

bool WaitFor(const std::function<bool()>& done, int seconds = kDeadlineS) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
}

// A loopback port nobody listens on now.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// An Xvnc of the test's own, on the loopback only, with its VNC port.
struct PrivateXvnc {
    PrivateXvnc() {
        port = FreePort();
        server = std::make_unique<Child>(
            std::vector<std::string>{kXvnc, "-displayfd", "1", "-SecurityTypes", "None",
                                     "-localhost", "-nolisten", "tcp", "-geometry", "1280x1024",
                                     "-depth", "24", "-rfbport", std::to_string(port)},
            Everything());
        if (WaitFor([&] { return server->Output().find('\n') != std::string::npos; }))
            display = ":" + server->Output().substr(0, server->Output().find('\n'));
    }
    ~PrivateXvnc() {
        kill(server->pid, SIGTERM);
        server->Wait(30000);
    }
    std::string Url() const { return "vnc://127.0.0.1:" + std::to_string(port); }
    std::unique_ptr<Child> server;
    std::string display; // empty when it did not start
    int port = 0;
};

#define SKIP_WITHOUT_XVNC()                                                                        \
    if (access(kXvnc, X_OK) != 0)                                                                  \
    GTEST_SKIP() << kXvnc << " is not installed (Debian's tigervnc-standalone-server)"

// A window at a known place on the screen, into which the test draws frames' markers.
class MarkerWindow {
public:
    MarkerWindow(const std::string& name, int32_t x, int32_t y)
        : m_display(XOpenDisplay(name.c_str())) {
        if (!m_display)
            return;
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = BlackPixel(m_display, DefaultScreen(m_display));
        m_window = XCreateWindow(m_display, DefaultRootWindow(m_display), x, y, kFrameW, kFrameH, 0,
                                 CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel, &attributes);
        m_frame = XCreatePixmap(m_display, m_window, kFrameW, kFrameH,
                                unsigned(DefaultDepth(m_display, DefaultScreen(m_display))));
        m_gc = XCreateGC(m_display, m_frame, 0, nullptr);
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    ~MarkerWindow() {
        if (!m_display)
            return;
        XFreeGC(m_display, m_gc);
        XFreePixmap(m_display, m_frame);
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    bool Open() const { return m_display != nullptr; }
    // One frame, its top marker saying top and its bottom one bottom, copied at once.
    void Show(uint64_t top, uint64_t bottom) {
        const int screen = DefaultScreen(m_display);
        XSetForeground(m_display, m_gc, BlackPixel(m_display, screen));
        XFillRectangle(m_display, m_frame, m_gc, 0, 0, kFrameW, kFrameH);
        XSetForeground(m_display, m_gc, WhitePixel(m_display, screen));
        for (const auto& [place, frame] : {std::pair(TopMarker(kFrameW, kFrameH), top),
                                           std::pair(BottomMarker(kFrameW, kFrameH), bottom)}) {
            const auto blocks = MarkerBlocks(frame);
            for (size_t i = 0; i < blocks.size(); ++i)
                if (blocks[i])
                    XFillRectangle(m_display, m_frame, m_gc,
                                   place->left + int32_t(i) * kMarkerBlock, place->top,
                                   kMarkerBlock, kMarkerHeight);
        }
        XCopyArea(m_display, m_frame, m_window, m_gc, 0, 0, kFrameW, kFrameH, 0, 0);
        XSync(m_display, False);
    }

private:
    Display* m_display;
    Window m_window = 0;
    Pixmap m_frame = 0;
    GC m_gc = nullptr;
};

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
    const Json& drawing = report["cells"][0]["viewer"];
    ASSERT_TRUE(drawing.is_object()) << report["cells"][0].dump();
    for (const char* key : {"updates_per_s", "shown_per_s", "torn_per_s"})
        EXPECT_TRUE(drawing[key].is_number()) << key;
    // Frames were read at the viewer, each shown by one update at most.
    EXPECT_GT(drawing["shown_per_s"].get<double>(), 0);
    EXPECT_LE(drawing["shown_per_s"].get<double>() + drawing["torn_per_s"].get<double>(),
              drawing["updates_per_s"].get<double>());
    // No more frames shown at the viewer than the X server drew.
    EXPECT_LE(drawing["shown_per_s"].get<double>(),
              report["cells"][0]["drawn_per_s"].get<double>() + 1);
    ASSERT_TRUE(drawing["latency_ms"]["median"].is_number()) << drawing.dump();
    EXPECT_GT(drawing["latency_ms"]["median"].get<double>(), 0);
    EXPECT_GE(drawing["latency_ms"]["p99"].get<double>(),
              drawing["latency_ms"]["median"].get<double>());
    // Nothing presented, nothing new shown.
    const Json& still = report["cells"][1]["viewer"];
    ASSERT_TRUE(still.is_object());
    EXPECT_EQ(still["shown_per_s"].get<double>(), 0);
    EXPECT_TRUE(still["latency_ms"]["median"].is_null());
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
    for (const Case& c : cases) {
        Child sweep({kSweep, "--viewer=" + c.viewer, "--xvfb", "--rates=100", "--seconds=0.2",
                     "--warmup=0", json},
                    Everything());
        EXPECT_EQ(sweep.Wait(kDeadlineS * 1000), 2) << c.viewer;
        const std::string errors = sweep.Errors();
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_EQ(errors.rfind("tamrix-sweep: ", 0), 0u) << errors;
        EXPECT_NE(errors.find(c.mentions), std::string::npos) << errors;
        EXPECT_EQ(folder.Files(), std::vector<std::string>{}) << c.viewer;
    }
}

} // namespace
