// The screen watch against a real X server (the test's Xvfb, no compositor): the frames
// its reads show are placed on the right repaints however many come before a read.
#include "observers/screen_watch.h"
#include "figures/frame_marker.h"

#include <gtest/gtest.h> // before the X headers, which define None

#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 400, kHeight = 100;
constexpr auto kDeadline = std::chrono::seconds(30); // reached only by a hang

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

// A window at the screen's top left and a pixmap per frame holding that frame's marker.
class MarkedWindow {
public:
    explicit MarkedWindow(int frames) : m_display(XOpenDisplay(nullptr)) {
        // Held for the whole run: Xvfb resets, refusing connections a moment, each time
        // its last client leaves.
        static const std::unique_ptr<Display, DisplayCloser> keeper(XOpenDisplay(nullptr));
        if (!m_display || !keeper)
            throw std::runtime_error("no X display");
        Display* d = m_display.get();
        const int screen = DefaultScreen(d);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = BlackPixel(d, screen);
        m_window = XCreateWindow(d, DefaultRootWindow(d), 0, 0, kWidth, kHeight, 0,
                                 CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel, &attributes);
        m_gc = XCreateGC(d, m_window, 0, nullptr);
        const TRect marker = *BottomMarker(kWidth, kHeight);
        for (int f = 0; f <= frames; ++f) {
            const Pixmap p = XCreatePixmap(d, m_window, kWidth, kHeight,
                                           unsigned(DefaultDepth(d, screen)));
            XSetForeground(d, m_gc, BlackPixel(d, screen));
            XFillRectangle(d, p, m_gc, 0, 0, kWidth, kHeight);
            const auto blocks = MarkerBlocks(uint64_t(f));
            for (int i = 0; i < kMarkerBlocks; ++i) {
                XSetForeground(d, m_gc, blocks[size_t(i)] ? WhitePixel(d, screen)
                                                          : BlackPixel(d, screen));
                XFillRectangle(d, p, m_gc, marker.left + i * kMarkerBlock, marker.top,
                               kMarkerBlock, kMarkerBlock);
            }
            m_frames.push_back(p);
        }
        XMapWindow(d, m_window);
        XSync(d, False);
    }
    ~MarkedWindow() {
        for (const Pixmap p : m_frames)
            XFreePixmap(m_display.get(), p);
        XFreeGC(m_display.get(), m_gc);
        XDestroyWindow(m_display.get(), m_window);
    }
    Window Id() const { return m_window; }
    // Whole-frame copies of the frames given, one request each, sent at once.
    void Copy(const std::vector<int>& frames) {
        for (const int f : frames)
            XCopyArea(m_display.get(), m_frames[size_t(f)], m_window, m_gc, 0, 0, kWidth, kHeight,
                      0, 0);
        XFlush(m_display.get());
    }

private:
    std::unique_ptr<Display, DisplayCloser> m_display;
    Window m_window = 0;
    GC m_gc = nullptr;
    std::vector<Pixmap> m_frames;
};

template <typename Done> bool WaitFor(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Copies sent back to back outrun the reads: the frame a read shows is the last repaint's
// before it, so a burst's last settled repaint carries the burst's last frame.
TEST(ScreenWatch, ABurstsLastRepaintCarriesItsLastFrame) {
    constexpr int kBurst = 64, kBursts = 4, kReset = kBurst + 1;
    MarkedWindow window(kReset);
    ScreenWatch watch("", window.Id(), RectAt(0, 0, kWidth, kHeight),
                      *BottomMarker(kWidth, kHeight), 1 << 16);
    std::vector<int> burst;
    for (int f = 1; f <= kBurst; ++f)
        burst.push_back(f);
    for (int b = 0; b < kBursts; ++b) {
        // Between bursts the screen settles on a frame of its own.
        window.Copy({kReset});
        ASSERT_TRUE(WaitFor([&] {
            return watch.Count() > 0 && watch.At(watch.Count() - 1).frame == kReset;
        })) << "burst " << b;
        const uint64_t before = watch.Count();
        window.Copy(burst);
        ASSERT_TRUE(WaitFor([&] { return watch.Count() >= before + kBurst; })) << b;
        ASSERT_EQ(watch.Count(), before + kBurst) << "one update per copy, burst " << b;
        EXPECT_EQ(watch.At(before + kBurst - 1).frame, kBurst) << "burst " << b;
        // The others showed their own frame, or were overtaken before their read.
        for (uint64_t i = before; i + 1 < before + kBurst; ++i) {
            const int32_t frame = watch.At(i).frame;
            EXPECT_TRUE(frame == kFrameUnread || frame == int32_t(i - before + 1))
                << "burst " << b << " update " << i - before << " read " << frame;
        }
    }
}

} // namespace
