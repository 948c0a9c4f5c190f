// Frame identity without a display: the marker's blocks and their reading, the latency of
// copies matched to presents by order, and the screen figures from what was read back.
#include "figures/frame_identity.h"
#include "figures/frame_marker.h"
#include "figures/screen_figures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

constexpr int64_t kMs = 1000000; // ns
constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000;

// A marker's pixels as the screen would hold them.
std::vector<uint32_t> MarkerPixels(uint64_t frame) {
    std::vector<uint32_t> pixels(size_t(kMarkerWidth * kMarkerHeight));
    const auto blocks = MarkerBlocks(frame);
    for (int32_t y = 0; y < kMarkerHeight; ++y)
        for (int32_t x = 0; x < kMarkerWidth; ++x)
            pixels[size_t(y * kMarkerWidth + x)] =
                blocks[size_t(x / kMarkerBlock)] ? kWhite : kBlack;
    return pixels;
}

std::optional<uint16_t> Decode(const std::vector<uint32_t>& pixels) {
    return DecodeMarker(pixels, kMarkerWidth, kMarkerHeight);
}

TEST(FrameMarker, ReadsBackEveryNumberAndUnwrapsIt) {
    // Numbers past 2^16 wrap in the marker; the latest frame presented gives them back.
    for (const uint64_t frame :
         {uint64_t(1), uint64_t(2), uint64_t(0x7FFF), uint64_t(0x8000), uint64_t(0xFFFF),
          uint64_t(0x10000), uint64_t(0x10001), uint64_t(0x2ABCD), uint64_t(0x12345678)}) {
        const auto read = Decode(MarkerPixels(frame));
        ASSERT_TRUE(read) << frame;
        EXPECT_EQ(*read, frame & 0xFFFF) << frame;
        for (const uint64_t ahead : {uint64_t(0), uint64_t(1), uint64_t(1000), uint64_t(0xFFFF)})
            EXPECT_EQ(UnwrapFrame(*read, frame + ahead), frame) << frame << " + " << ahead;
    }
    EXPECT_EQ(UnwrapFrame(5, 4), std::nullopt); // no frame 5 yet, none a wrap before
}

TEST(FrameMarker, SitsAlongTheBottomEdgeWhereItFits) {
    const auto place = BottomMarker(469, 292);
    ASSERT_TRUE(place);
    EXPECT_EQ(*place, Rect(8, 276, 8 + 36 * 8, 284));
    EXPECT_FALSE(BottomMarker(kMarkerWidth + 2 * kMarkerInset - 1, 292));
    EXPECT_FALSE(BottomMarker(469, kMarkerHeight + 2 * kMarkerInset - 1));
}

TEST(FrameMarker, RefusesACoveredMarker) {
    // Covered from some column on by a plain colour, black and white included.
    for (const uint32_t cover : {kBlack, kWhite, 0x808080u, 0x202020u, 0xFFFF00u})
        for (const int32_t from : {0, 4, kMarkerWidth / 4, kMarkerWidth / 2, kMarkerWidth - 12}) {
            std::vector<uint32_t> pixels = MarkerPixels(0x1234);
            for (int32_t y = 0; y < kMarkerHeight; ++y)
                for (int32_t x = from; x < kMarkerWidth; ++x)
                    pixels[size_t(y * kMarkerWidth + x)] = cover;
            EXPECT_EQ(Decode(pixels), std::nullopt)
                << std::hex << cover << std::dec << " from " << from;
        }
}

TEST(FrameMarker, ATornMarkerIsRefusedOrReadAsOneOfItsFrames) {
    struct Pair {
        uint64_t older, newer;
    } pairs[] = {{0x00FF, 0x0100}, {0x7FFF, 0x8000}, {0xFFFF, 0x10000},
                 {0x1234, 0x1235}, {0x0F0F, 0xF0F0}, {0x0001, 0x0003}};
    for (const Pair& p : pairs) {
        const auto older = MarkerPixels(p.older), newer = MarkerPixels(p.newer);
        const auto oneOf = [&](const std::optional<uint16_t>& read) {
            return !read || *read == (p.older & 0xFFFF) || *read == (p.newer & 0xFFFF);
        };
        // Left part new, right part old, split at every column.
        for (int32_t split = 0; split <= kMarkerWidth; ++split) {
            std::vector<uint32_t> torn = older;
            for (int32_t y = 0; y < kMarkerHeight; ++y)
                for (int32_t x = 0; x < split; ++x)
                    torn[size_t(y * kMarkerWidth + x)] = newer[size_t(y * kMarkerWidth + x)];
            EXPECT_TRUE(oneOf(Decode(torn))) << std::hex << p.older << " split at " << split;
        }
        // Top rows new, bottom rows old: every block that differs is half of each.
        for (int32_t split = 2; split < kMarkerHeight - 1; ++split) {
            std::vector<uint32_t> torn = older;
            for (size_t i = 0; i < size_t(split * kMarkerWidth); ++i)
                torn[i] = newer[i];
            EXPECT_EQ(Decode(torn), std::nullopt) << std::hex << p.older << " row " << split;
        }
    }
}

// Frame k rendered on tick k (every interval), presented at once, its copy reported
// delay later; the n-th copy is the n-th present.
TEST(FrameIdentity, LatencyIsTheDelayHoweverManyIntervalsItSpans) {
    struct Case {
        int64_t interval, delay;
    } cases[] = {{kMs, kMs / 5},        {kMs, 3 * kMs / 2},  {kMs, 7 * kMs},
                 {10 * kMs, 100 * kMs}, {16 * kMs, 2 * kMs}, {kMs, 250 * kMs}};
    for (const Case& c : cases) {
        constexpr int kFrames = 2000;
        std::vector<int64_t> ticks, copies;
        std::vector<PresentRecord> presents;
        for (int k = 0; k < kFrames; ++k) {
            const int64_t tick = 1000 * kMs + k * c.interval;
            ticks.push_back(tick);
            presents.push_back({tick + 10000, uint64_t(100 + k)});
            copies.push_back(tick + c.delay);
        }
        const FrameTicks byFrame{100, ticks};
        const int64_t from = ticks[100], to = ticks[kFrames - 100];
        const std::vector<double> latencies =
            IdentityLatencies(copies, presents, byFrame, from, to);
        ASSERT_FALSE(latencies.empty());
        EXPECT_DOUBLE_EQ(latencies[latencies.size() / 2], double(c.delay) / kMs)
            << c.interval << " ns, " << c.delay << " ns";
        // Only copies reported in the stretch count, whatever their frame's tick.
        for (const double l : latencies)
            EXPECT_DOUBLE_EQ(l, double(c.delay) / kMs);
        EXPECT_EQ(latencies.size(),
                  size_t(std::count_if(copies.begin(), copies.end(),
                                       [&](int64_t t) { return t >= from && t < to; })));
    }
}

TEST(FrameIdentity, AFrameWithoutItsTickOrACopyWithoutItsPresentHasNoLatency) {
    const std::vector<int64_t> ticks = {10 * kMs, 0, 30 * kMs}; // frame 2 came outside a tick
    const std::vector<PresentRecord> presents = {{11 * kMs, 1}, {21 * kMs, 2}, {31 * kMs, 3}};
    // The first copy came before any present: the toolkit's, passed over. The last has
    // no present left.
    const std::vector<int64_t> copies = {5 * kMs, 12 * kMs, 22 * kMs, 32 * kMs, 33 * kMs};
    EXPECT_EQ(IdentityLatencies(copies, presents, {1, ticks}, 0, 100 * kMs),
              (std::vector<double>{2, 2}));
}

// A 60 Hz screen over frames presented every millisecond.
TEST(ScreenFigures, CountWhatTheReadsShowed) {
    std::vector<int64_t> ticks;
    std::vector<PresentRecord> presents;
    for (uint64_t f = 1; f <= 100; ++f) {
        ticks.push_back(int64_t(f) * kMs);
        presents.push_back({int64_t(f) * kMs + kMs / 10, f});
    }
    // Frame 0x10 read at 20 ms, the same again at 36 ms, frame 0x30 at 52 ms, an update
    // overtaken at 68 ms, frame 0x50 at 84 ms; then one after the stretch, of frame 0x60.
    const std::vector<ScreenUpdate> updates = {{20 * kMs, 0x10}, {36 * kMs, 0x10},
                                               {52 * kMs, 0x30}, {68 * kMs, kFrameUnread},
                                               {84 * kMs, 0x50}, {99 * kMs, 0x60}};
    const auto figures = ScreenFiguresOf(updates, presents, {1, ticks}, 0, 90 * kMs);
    ASSERT_TRUE(figures);
    const double seconds = 0.09;
    EXPECT_DOUBLE_EQ(figures->updatesPerS, 5 / seconds);
    EXPECT_DOUBLE_EQ(figures->shownPerS, 3 / seconds);
    EXPECT_DOUBLE_EQ(figures->repeatedPerS, 1 / seconds);
    EXPECT_DOUBLE_EQ(figures->unreadPerS, 1 / seconds);
    // Presented in the stretch: frames 1..89; decided up to 0x60 = 96, all of them; read:
    // 0x10, 0x30, 0x50.
    ASSERT_TRUE(figures->droppedPercent);
    EXPECT_DOUBLE_EQ(*figures->droppedPercent, 100.0 * (89 - 3) / 89);
    // Changes at 20, 52 and 84 ms.
    EXPECT_DOUBLE_EQ(*figures->intervalMedianMs, 32);
    // Frame 16's tick at 16 ms, shown at 20; 48 at 52; 80 at 84.
    EXPECT_DOUBLE_EQ(*figures->latencyMedianMs, 4);
    EXPECT_DOUBLE_EQ(*figures->latencyP99Ms, 4);
}

TEST(ScreenFigures, NothingReadLeavesDroppedAndLatencyUnmeasured) {
    const std::vector<int64_t> ticks = {kMs, 2 * kMs};
    const std::vector<PresentRecord> presents = {{kMs, 1}, {2 * kMs, 2}};
    const std::vector<ScreenUpdate> updates = {{3 * kMs, kFrameUnread}};
    const auto figures = ScreenFiguresOf(updates, presents, {1, ticks}, 0, 10 * kMs);
    ASSERT_TRUE(figures);
    EXPECT_EQ(figures->shownPerS, 0);
    EXPECT_FALSE(figures->droppedPercent);
    EXPECT_FALSE(figures->latencyMedianMs);
    EXPECT_FALSE(figures->intervalMedianMs);
}

} // namespace

namespace {

// Frames presented and the root never repainted over them: a window off the root's
// framebuffer (xpra's) is no measured "0 shown"; without presents, 0 is the count.
TEST(ScreenFigures, NoRepaintOfPresentedFramesIsNoScreenSeen) {
    const std::vector<int64_t> ticks = {kMs, 2 * kMs};
    const std::vector<PresentRecord> presents = {{kMs, 1}, {2 * kMs, 2}};
    EXPECT_FALSE(ScreenFiguresOf({}, presents, {1, ticks}, 0, 10 * kMs));
    const auto idle = ScreenFiguresOf({}, {}, {1, ticks}, 0, 10 * kMs);
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->updatesPerS, 0);
    EXPECT_EQ(idle->shownPerS, 0);
}

} // namespace
