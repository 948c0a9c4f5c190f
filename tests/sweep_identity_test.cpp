// Frame identity without a display: the marker's blocks and their reading, the latency of
// copies matched to presents by order, and the screen figures from what was read back.
#include "figures/frame_identity.h"
#include "figures/frame_marker.h"
#include "figures/screen_figures.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The check copy must be the bits inverted: a plain cover over all the bit blocks, the
// guard blocks at both ends left whole, reads the same in both halves and is refused.
TEST(FrameMarker, RefusesAPlainCoverOverTheBitsWithTheGuardsWhole) {
    for (const uint32_t cover : {kBlack, kWhite})
        for (const uint64_t frame : {uint64_t(0x1234), uint64_t(0), uint64_t(0xFFFF)}) {
            std::vector<uint32_t> pixels = MarkerPixels(frame);
            for (int32_t y = 0; y < kMarkerHeight; ++y)
                for (int32_t x = kMarkerGuardBlocks * kMarkerBlock;
                     x < kMarkerWidth - kMarkerGuardBlocks * kMarkerBlock; ++x)
                    pixels[size_t(y * kMarkerWidth + x)] = cover;
            EXPECT_EQ(Decode(pixels), std::nullopt) << std::hex << cover << " over " << frame;
        }
}

// Black is dark in every channel: a marker whose dark blocks are a saturated colour is no
// marker.
TEST(FrameMarker, RefusesDarkBlocksOfASaturatedColour) {
    for (const uint32_t dark : {0xFF0000u, 0x0000FFu, 0x00FF00u, 0xFF00FFu})
        for (const uint64_t frame : {uint64_t(0x1234), uint64_t(0x8001)}) {
            std::vector<uint32_t> pixels = MarkerPixels(frame);
            for (uint32_t& p : pixels)
                if (p == kBlack)
                    p = dark;
            EXPECT_EQ(Decode(pixels), std::nullopt) << std::hex << dark << " in " << frame;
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
        // Torn in the order the pixels are written: new up to a pixel, old from it on.
        for (size_t split = 0; split <= older.size(); ++split) {
            std::vector<uint32_t> torn = older;
            std::copy(newer.begin(), newer.begin() + long(split), torn.begin());
            EXPECT_TRUE(oneOf(Decode(torn))) << std::hex << p.older << " at pixel " << split;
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
    // Read: 0x10, 0x30, 0x50; the update overtaken at 68 ms may have shown one frame
    // between 0x30 and 0x50.
    EXPECT_DOUBLE_EQ(figures->readPerS, 3 / seconds);
    EXPECT_DOUBLE_EQ(figures->shownPerS, 4 / seconds);
    EXPECT_DOUBLE_EQ(figures->repeatedPerS, 1 / seconds);
    EXPECT_DOUBLE_EQ(figures->unreadPerS, 1 / seconds);
    // Presented in the stretch: frames 1..89; decided up to 0x60 = 96, all of them; shown:
    // the three read and one more.
    ASSERT_TRUE(figures->droppedPercent);
    EXPECT_DOUBLE_EQ(*figures->droppedPercent, 100.0 * (89 - 4) / 89);
    // New frames at 20, 52, 68 and 84 ms.
    EXPECT_DOUBLE_EQ(*figures->intervalMedianMs, 16);
    // Frame 16's tick at 16 ms, shown at 20; 48 at 52; 80 at 84.
    EXPECT_DOUBLE_EQ(*figures->latencyMedianMs, 4);
    EXPECT_DOUBLE_EQ(*figures->latencyP99Ms, 4);
}

// The watch's thread came late to its reports: by their times, an update of the stretch
// before lands in the cell and the cell's last falls after it. Numbered between the
// stamps, each is counted where the server made it.
TEST(ScreenFigures, StampedUpdatesAreTheCellsHoweverLateTheyWereReported) {
    const std::vector<int64_t> ticks = {5 * kMs, 6 * kMs, 7 * kMs};
    const std::vector<PresentRecord> presents = {{5 * kMs, 1}, {6 * kMs, 2}, {7 * kMs, 3}};
    // A warm-up repaint, then the cell's three, reported 3 ms late.
    const std::vector<ScreenUpdate> updates = {
        {2 * kMs, kFrameUnread}, {8 * kMs, 1}, {9 * kMs, 2}, {10 * kMs, 3}};
    const int64_t from = kMs, to = 9 * kMs + kMs / 2;
    const auto byTime = ScreenFiguresOf(updates, presents, {1, ticks}, from, to);
    const auto byStamp = ScreenFiguresOf(updates, presents, {1, ticks}, from, to,
                                         UpdateNumbers{1, 4});
    ASSERT_TRUE(byTime && byStamp);
    const double seconds = double(to - from) / 1e9;
    EXPECT_DOUBLE_EQ(byTime->updatesPerS * seconds, 3);
    EXPECT_DOUBLE_EQ(byTime->readPerS * seconds, 2);
    EXPECT_DOUBLE_EQ(byStamp->updatesPerS * seconds, 3);
    EXPECT_DOUBLE_EQ(byStamp->readPerS * seconds, 3);
    EXPECT_DOUBLE_EQ(byStamp->unreadPerS, 0);
    EXPECT_DOUBLE_EQ(*byStamp->latencyMedianMs, 3);
    EXPECT_EQ(FirstShowings(updates, presents, {1, ticks}, from, to, UpdateNumbers{1, 4}).size(),
              3u);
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

// The cell's log starts at frame 101; frames 99 and 100 are the cell before's, reaching
// the screen late (a remote client behind): a cell presenting nothing showed nothing new,
// and a cell presenting shows only its own.
TEST(ScreenFigures, FramesOfTheCellBeforeAreNotShownInThisOne) {
    const std::vector<int64_t> ticks = {kMs, 2 * kMs};
    const std::vector<ScreenUpdate> late = {{3 * kMs, 99}, {4 * kMs, 100}};
    const auto idle = ScreenFiguresOf(late, {}, {101, ticks}, 0, 10 * kMs);
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->updatesPerS, 200);
    EXPECT_EQ(idle->readPerS, 0);
    EXPECT_EQ(idle->shownPerS, 0);
    EXPECT_FALSE(idle->latencyMedianMs);

    const std::vector<PresentRecord> presents = {{5 * kMs, 101}, {6 * kMs, 102}};
    const std::vector<ScreenUpdate> then = {{3 * kMs, 100}, {7 * kMs, 102}};
    const auto drawing = ScreenFiguresOf(then, presents, {101, ticks}, 0, 10 * kMs);
    ASSERT_TRUE(drawing);
    EXPECT_EQ(drawing->readPerS, 100);
    // 102 read; 100 is not this cell's.
    EXPECT_EQ(drawing->shownPerS, 100);
    EXPECT_DOUBLE_EQ(*drawing->latencyMedianMs, 5);
}

} // namespace

namespace {

// Frames 1.. presented every millisecond, each ticked just before.
struct Presented {
    std::vector<int64_t> ticks;
    std::vector<PresentRecord> presents;
    explicit Presented(int frames) {
        for (int f = 1; f <= frames; ++f) {
            ticks.push_back(int64_t(f) * kMs);
            presents.push_back({int64_t(f) * kMs + kMs / 10, uint64_t(f)});
        }
    }
    std::optional<ScreenFigures> Of(const std::vector<ScreenUpdate>& updates, int64_t to) const {
        return ScreenFiguresOf(updates, presents, {1, ticks}, 0, to);
    }
};

int32_t Marked(uint64_t frame) { return int32_t(frame & 0xFFFF); }

// No compositor: every copy is a repaint of the screen, reported a little after its
// present. The reader is overtaken by all but every k-th repaint (its read then shows the
// later frame): the frames were on the screen all the same.
TEST(ScreenFigures, AFrameOvertakenBeforeItsReadWasShownNotDropped) {
    constexpr int kFrames = 1000;
    const Presented log(kFrames + 1); // the last read after the cell
    for (const int k : {1, 2, 3, 5, 17, 64, 999}) {
        std::vector<ScreenUpdate> updates;
        int reads = 0;
        for (int f = 1; f <= kFrames; ++f) {
            const bool served = f % k == 0;
            reads += served;
            updates.push_back({int64_t(f) * kMs + kMs / 5, served ? Marked(f) : kFrameUnread});
        }
        updates.push_back({int64_t(kFrames + 1) * kMs + kMs / 5, Marked(kFrames + 1)});
        const int64_t to = int64_t(kFrames + 1) * kMs;
        const auto figures = log.Of(updates, to);
        ASSERT_TRUE(figures) << k;
        const double seconds = double(to) / 1e9;
        ASSERT_TRUE(figures->droppedPercent) << k;
        EXPECT_EQ(*figures->droppedPercent, 0) << "one read in " << k;
        EXPECT_DOUBLE_EQ(figures->shownPerS, kFrames / seconds) << k;
        EXPECT_DOUBLE_EQ(figures->readPerS, reads / seconds) << k;
        EXPECT_DOUBLE_EQ(figures->unreadPerS, (kFrames - reads) / seconds) << k;
        // Every repaint showed a new frame, a millisecond apart.
        EXPECT_DOUBLE_EQ(*figures->intervalMedianMs, 1) << k;
    }
}

// A compositor repainting the screen every period over frames presented every
// millisecond: the frames presented between two of its repaints but the last were never on
// the screen. Some of its repaints overtaken unread can each have shown one more.
TEST(ScreenFigures, FramesBetweenTwoRepaintsButTheLastAreDropped) {
    constexpr int kFrames = 2000;
    const Presented log(kFrames);
    struct Case {
        int periodMs, unreadEvery; // 0: every repaint read
    } cases[] = {{16, 0}, {16, 4}, {33, 0}, {8, 2}, {50, 0}};
    for (const Case& c : cases) {
        std::vector<ScreenUpdate> updates;
        int repaints = 0, unread = 0;
        for (int at = c.periodMs; at <= kFrames; at += c.periodMs, ++repaints) {
            const bool overtaken = c.unreadEvery > 0 && repaints % c.unreadEvery == 1;
            unread += overtaken;
            // Shows the frame presented last, at - 1 + 0.1 ms.
            updates.push_back({int64_t(at) * kMs + kMs / 2, overtaken ? kFrameUnread : Marked(at)});
        }
        const int highest = (kFrames / c.periodMs) * c.periodMs;
        const auto figures = log.Of(updates, int64_t(kFrames + 1) * kMs);
        ASSERT_TRUE(figures && figures->droppedPercent) << c.periodMs;
        // Decided: frames 1 up to the last one read; each repaint showed one.
        const int lastRead = c.unreadEvery > 0 && (repaints - 1) % c.unreadEvery == 1
                                 ? highest - c.periodMs
                                 : highest;
        const int shownUpToLastRead = repaints - (lastRead == highest ? 0 : 1);
        EXPECT_NEAR(*figures->droppedPercent, 100.0 * (lastRead - shownUpToLastRead) / lastRead,
                    1e-9)
            << c.periodMs << " ms, unread every " << c.unreadEvery;
        EXPECT_NEAR(figures->unreadPerS * 2.001, unread, 1e-9) << c.periodMs;
    }
    // At 60 Hz and 1000 frames a second, 15 of each 16 frames.
    std::vector<ScreenUpdate> vsync;
    for (int at = 16; at <= kFrames; at += 16)
        vsync.push_back({int64_t(at) * kMs + kMs / 2, Marked(at)});
    const auto figures = log.Of(vsync, int64_t(kFrames + 1) * kMs);
    ASSERT_TRUE(figures && figures->droppedPercent);
    EXPECT_NEAR(*figures->droppedPercent, 93.75, 0.01);
}

// A repaint can only show a frame presented before it was reported.
TEST(ScreenFigures, AnUnreadRepaintShowsNoFramePresentedAfterIt) {
    const Presented log(10);
    // Frame 1 read; a repaint at 1.5 ms, before frame 2's present (2.1 ms); frame 10 read.
    const std::vector<ScreenUpdate> updates = {
        {kMs + kMs / 5, 1}, {kMs + kMs / 2, kFrameUnread}, {10 * kMs + kMs / 5, 10}};
    const auto figures = log.Of(updates, 11 * kMs);
    ASSERT_TRUE(figures && figures->droppedPercent);
    EXPECT_DOUBLE_EQ(*figures->droppedPercent, 100.0 * 8 / 10); // 2..9
    EXPECT_DOUBLE_EQ(figures->shownPerS, 2 / 11e-3);
}

// A frame presented again and again is one frame, dropped or not once.
TEST(ScreenFigures, AFramePresentedOftenIsCountedOnce) {
    const std::vector<int64_t> ticks = {kMs, 2 * kMs, 3 * kMs, 4 * kMs};
    const std::vector<PresentRecord> presents = {{kMs, 1},     {kMs + 300, 1}, {kMs + 600, 1},
                                                 {2 * kMs, 2}, {3 * kMs, 3},   {4 * kMs, 4}};
    const std::vector<ScreenUpdate> updates = {
        {2 * kMs + 100, 2}, {3 * kMs + 100, 3}, {4 * kMs + 100, 4}};
    const auto figures = ScreenFiguresOf(updates, presents, {1, ticks}, 0, 5 * kMs);
    ASSERT_TRUE(figures && figures->droppedPercent);
    EXPECT_DOUBLE_EQ(*figures->droppedPercent, 25);
}

// A frame shown again after a later one was read is no new sighting: its latency is
// its first showing's.
TEST(ScreenFigures, AFrameShownAgainKeepsItsFirstLatency) {
    const Presented log(0x40);
    const std::vector<ScreenUpdate> once = {{0x10 * kMs + kMs, 0x10}, {0x20 * kMs + 5 * kMs, 0x20}};
    std::vector<ScreenUpdate> again = once;
    again.push_back({0x30 * kMs, 0x10});
    const auto first = log.Of(once, 0x40 * kMs), second = log.Of(again, 0x40 * kMs);
    ASSERT_TRUE(first && second && first->latencyP99Ms && second->latencyP99Ms);
    EXPECT_DOUBLE_EQ(*second->latencyP99Ms, *first->latencyP99Ms);
    EXPECT_DOUBLE_EQ(*second->latencyMedianMs, *first->latencyMedianMs);
    EXPECT_EQ(second->readPerS, first->readPerS);
    EXPECT_GT(second->repeatedPerS, first->repeatedPerS);
}

} // namespace

namespace {

// Frames every millisecond, each copied delay after its present and shown on the screen
// lead after its copy; the first `uncopied` presents made no copy (the window was not on
// the screen yet), so the n-th copy is not the n-th present.
TEST(FrameIdentity, CopiesMatchedToTheWrongFramesAreToldByTheScreen) {
    struct Case {
        int uncopied;
        int64_t delay, lead; // ns
        bool slipped;
    } cases[] = {
        {0, kMs / 5, 0, false},         // no compositor: the repaint is the copy
        {0, kMs / 5, 8 * kMs, false},   // a compositor's repaint, 8 ms after the copy
        {0, 3 * kMs, 0, false},         // copies late, all there
        {40, kMs / 5, 8 * kMs, true},   // 40 frames out: 40 ms against 8
        {30, kMs / 5, 0, true},         // 30 frames out with no compositor
        {1, kMs / 5, 0, false},         // one frame out: within what the watches' reports spread
        // Copies queued behind a stall, latency rising through the cell: still in step.
        {0, -1, 0, false},
    };
    for (const Case& c : cases) {
        constexpr int kFrames = 1000;
        std::vector<int64_t> ticks, copies;
        std::vector<PresentRecord> presents;
        std::vector<ScreenUpdate> updates;
        for (int f = 1; f <= kFrames; ++f) {
            const int64_t tick = int64_t(f) * kMs;
            ticks.push_back(tick);
            presents.push_back({tick + kMs / 10, uint64_t(f)});
            // delay -1: each copy a frame later than the one before, as behind a stall.
            const int64_t delay = c.delay >= 0 ? c.delay : int64_t(f) * kMs;
            if (f > c.uncopied)
                copies.push_back(tick + kMs / 10 + delay);
            // Reads overtaken where the copies come fastest.
            if (f > c.uncopied && f % (c.delay >= 0 ? 16 : 1 + f % 7) == 0)
                updates.push_back({tick + kMs / 10 + delay + c.lead, int32_t(f)});
        }
        const FrameTicks byFrame{1, ticks};
        const int64_t to = int64_t(kFrames + 1) * kMs;
        const std::vector<FrameAt> matched = MatchedCopies(copies, presents);
        const std::vector<FrameAt> seen = FirstShowings(updates, presents, byFrame, 0, to);
        ASSERT_FALSE(matched.empty() || seen.empty());
        EXPECT_EQ(CopiesSlipped(matched, seen), c.slipped)
            << c.uncopied << " uncopied, lead " << c.lead;
    }
}

} // namespace
