// The VNC viewer's arithmetic without a display: its address on the command line, the
// second marker's place, torn updates and the figures at the viewer.
#include "figures/frame_marker.h"
#include "figures/viewer_address.h"
#include "figures/viewer_figures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int64_t kMs = 1000000; // ns

TEST(ViewerAddress, OnlyALoopbackHostAndAPortAreTaken) {
    struct Case {
        std::string text;
        std::optional<ViewerAddress> address;
    } cases[] = {
        {"vnc://localhost:5901", ViewerAddress{"127.0.0.1", 5901}},
        {"vnc://127.0.0.1:1", ViewerAddress{"127.0.0.1", 1}},
        {"vnc://127.8.9.10:65535", ViewerAddress{"127.8.9.10", 65535}},
        {"vnc://[::1]:5900", ViewerAddress{"::1", 5900}},
        {"vnc://127.0.0.1:0", std::nullopt},
        {"vnc://127.0.0.1:65536", std::nullopt},
        {"vnc://127.0.0.1:99999999", std::nullopt},
        {"vnc://127.0.0.1:-1", std::nullopt},
        {"vnc://127.0.0.1:59x1", std::nullopt},
        {"vnc://127.0.0.1:", std::nullopt},
        {"vnc://127.0.0.1", std::nullopt},
        {"vnc://:5901", std::nullopt},
        {"vnc://10.0.0.1:5901", std::nullopt},
        {"vnc://128.0.0.1:5901", std::nullopt},
        {"vnc://0.0.0.0:5901", std::nullopt},
        {"vnc://example.com:5901", std::nullopt},
        {"vnc://localhost.example.com:5901", std::nullopt},
        {"vnc://[::2]:5901", std::nullopt},
        {"vnc://[127.0.0.1]:5901", std::nullopt},
        {"vnc://::1:5901", std::nullopt},
        {"vnc://[::1]5901", std::nullopt},
        {"http://127.0.0.1:5901", std::nullopt},
        {"127.0.0.1:5901", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseViewerAddress(c.text), c.address) << c.text;
}

TEST(ViewerMarkers, TheTopMarkerSitsAboveTheBottomOneWhereBothFit) {
    const auto top = TopMarker(469, 292), bottom = BottomMarker(469, 292);
    ASSERT_TRUE(top && bottom);
    EXPECT_EQ(*top, Rect(8, 8, 8 + 36 * 8, 16));
    EXPECT_LE(top->bottom, bottom->top);
    // Just room for both, one inset apart; a pixel less and there is only the bottom one.
    const int32_t both = 3 * kMarkerInset + 2 * kMarkerHeight;
    ASSERT_TRUE(TopMarker(469, both));
    EXPECT_EQ(TopMarker(469, both)->bottom + kMarkerInset, BottomMarker(469, both)->top);
    EXPECT_FALSE(TopMarker(469, both - 1));
    EXPECT_TRUE(BottomMarker(469, both - 1));
    EXPECT_FALSE(TopMarker(kMarkerWidth + 2 * kMarkerInset - 1, 292));
}

TEST(ViewerMarkers, TwoMarkersOfDifferentFramesAreTorn) {
    struct Case {
        int32_t top, bottom;
        bool torn;
        int32_t frame;
    } cases[] = {
        {7, 7, false, 7},
        {7, 8, true, kFrameUnread},
        {8, 7, true, kFrameUnread},
        {0, 0xFFFF, true, kFrameUnread},
        {kFrameUnread, 7, false, 7}, // one marker read: its frame, torn or not unknown
        {7, kFrameUnread, false, 7},
        {kFrameUnread, kFrameUnread, false, kFrameUnread},
    };
    for (const Case& c : cases) {
        const ViewerReading reading = ReadMarkers(c.top, c.bottom);
        EXPECT_EQ(reading.torn, c.torn) << c.top << " " << c.bottom;
        EXPECT_EQ(reading.frame, c.frame) << c.top << " " << c.bottom;
    }
}

// Frames presented every millisecond, updates at the viewer every 16 ms.
TEST(ViewerFigures, TornUpdatesShowNoFrame) {
    std::vector<int64_t> ticks;
    std::vector<PresentRecord> presents;
    for (uint64_t f = 1; f <= 100; ++f) {
        ticks.push_back(int64_t(f) * kMs);
        presents.push_back({int64_t(f) * kMs + kMs / 10, f});
    }
    const std::vector<ViewerUpdate> updates = {
        {20 * kMs, 0x10, 0x10},         // frame 16, 4 ms after its tick
        {36 * kMs, 0x21, 0x20},         // torn
        {52 * kMs, 0x30, 0x30},         // frame 48
        {68 * kMs, 0x30, 0x30},         // the same again
        {84 * kMs, kFrameUnread, 0x48}, // frame 72, 12 ms; one marker read
        {99 * kMs, 0x60, 0x5F},         // torn, after the stretch
    };
    const auto figures = ViewerFiguresOf(updates, presents, {1, ticks}, 0, 90 * kMs);
    ASSERT_TRUE(figures);
    const double seconds = 0.09;
    EXPECT_DOUBLE_EQ(figures->updatesPerS, 5 / seconds);
    EXPECT_DOUBLE_EQ(figures->shownPerS, 3 / seconds);
    EXPECT_DOUBLE_EQ(figures->tornPerS, 1 / seconds);
    ASSERT_TRUE(figures->latencyMedianMs && figures->latencyP99Ms);
    EXPECT_DOUBLE_EQ(*figures->latencyMedianMs, 4);
    EXPECT_DOUBLE_EQ(*figures->latencyP99Ms, 12);
    EXPECT_FALSE(ViewerFiguresOf(updates, presents, {1, ticks}, 90 * kMs, 90 * kMs));
}

} // namespace
