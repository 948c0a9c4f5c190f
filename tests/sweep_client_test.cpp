// A remote client's screen without a display: the paint box found in a picture of a
// whole screen by its two markers, the client's display name checked for this machine,
// and the cell's figures there.
#include "figures/client_figures.h"
#include "figures/frame_marker.h"
#include "figures/marker_search.h"
#include "sweep/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int32_t kScreenW = 640, kScreenH = 480, kFrameW = 469, kFrameH = 292;
constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kGrey = 0x808080;
constexpr int64_t kMs = 1000000; // ns

// A screen of one colour with a frame's picture at x, y: black, with its markers.
struct Screen {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kScreenW) * kScreenH, kGrey);
    void Fill(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
        for (int32_t row = y; row < y + h; ++row)
            for (int32_t col = x; col < x + w; ++col)
                pixels[size_t(row) * kScreenW + size_t(col)] = colour;
    }
    void Marker(int32_t x, int32_t y, uint64_t frame) {
        const auto blocks = MarkerBlocks(frame);
        for (size_t i = 0; i < blocks.size(); ++i)
            Fill(x + int32_t(i) * kMarkerBlock, y, kMarkerBlock, kMarkerHeight,
                 blocks[i] ? kWhite : kBlack);
    }
    void Frame(int32_t x, int32_t y, uint64_t top, uint64_t bottom) {
        Fill(x, y, kFrameW, kFrameH, kBlack);
        Marker(x + TopMarker(kFrameW, kFrameH)->left, y + TopMarker(kFrameW, kFrameH)->top, top);
        Marker(x + BottomMarker(kFrameW, kFrameH)->left, y + BottomMarker(kFrameW, kFrameH)->top,
               bottom);
    }
    std::optional<MarkerPair> Found() const { return FindMarkers(pixels, kScreenW, kScreenH); }
};

// The markers of a frame of height h at x, y.
MarkerPair MarkersOf(int32_t x, int32_t y, int32_t height = kFrameH) {
    return {{x + TopMarker(kFrameW, height)->left, y + TopMarker(kFrameW, height)->top},
            {x + BottomMarker(kFrameW, height)->left, y + BottomMarker(kFrameW, height)->top}};
}

TEST(MarkerSearch, FindsTheFramesMarkersWhereverItIs) {
    for (const TPoint place : {TPoint{0, 0}, TPoint{37, 101}, TPoint{171, 188}, TPoint{1, 7}}) {
        for (const uint32_t background : {kGrey, kWhite, kBlack}) {
            Screen screen;
            screen.Fill(0, 0, kScreenW, kScreenH, background);
            screen.Frame(place.x, place.y, 4660, 4660);
            EXPECT_EQ(screen.Found(), std::optional(MarkersOf(place.x, place.y)))
                << place.x << "," << place.y << " on " << std::hex << background;
        }
    }
}

// A window sized by someone else (a tiling compositor) draws its bottom marker elsewhere.
TEST(MarkerSearch, AFrameOfAnotherHeightIsFoundToo) {
    for (const int32_t height : {40, 150, 400}) {
        Screen screen;
        screen.Fill(20, 30, kFrameW, height, kBlack);
        screen.Marker(20 + TopMarker(kFrameW, height)->left, 30 + TopMarker(kFrameW, height)->top,
                      5);
        screen.Marker(20 + BottomMarker(kFrameW, height)->left,
                      30 + BottomMarker(kFrameW, height)->top, 5);
        EXPECT_EQ(screen.Found(), std::optional(MarkersOf(20, 30, height))) << height;
    }
}

TEST(MarkerSearch, AFrameTornBetweenItsMarkersIsStillFound) {
    Screen screen;
    screen.Frame(50, 60, 12, 13);
    EXPECT_EQ(screen.Found(), std::optional(MarkersOf(50, 60)));
}

TEST(MarkerSearch, WithoutTwoMarkersInOneColumnThereIsNoFrame) {
    Screen onlyBottom;
    onlyBottom.Frame(50, 60, 7, 7);
    onlyBottom.Fill(50, 60, kFrameW, 40, kBlack); // the top marker covered
    EXPECT_EQ(onlyBottom.Found(), std::nullopt);

    Screen beside; // two markers, but not one above the other
    beside.Marker(20, 30, 9);
    beside.Marker(320, 130, 9);
    EXPECT_EQ(beside.Found(), std::nullopt);

    Screen close; // one above the other, closer than a frame's two can be
    close.Fill(0, 0, kScreenW, kScreenH, kBlack);
    close.Marker(20, 30, 9);
    close.Marker(20, 30 + kMarkerHeight + 2, 9);
    EXPECT_EQ(close.Found(), std::nullopt);

    EXPECT_EQ(Screen().Found(), std::nullopt);
    EXPECT_EQ(FindMarkers({}, 0, 0), std::nullopt);
}

TEST(ClientDisplay, OnlyDisplaysOfThisMachineAreTaken) {
    struct Case {
        std::string name;
        bool local;
    } cases[] = {
        {":0", true},
        {":12", true},
        {":1.0", true},
        {"unix:3", true},
        {"localhost:10", true},
        {"127.0.0.1:2.0", true},
        {"example.com:0", false},
        {"192.168.1.5:0", false},
        {"host:1", false},
        {"", false},
        {":", false},
        {"0", false},
        {":x", false},
        {":.0", false},
        {"localhost", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsLocalDisplay(c.name), c.local) << c.name;
}

// Frames 1 to 4 ticked 10 ms apart and presented 2 ms after their ticks; the client's
// screen showed 1, 3 (twice) and, torn, 4 over 3.
struct Stretch {
    std::vector<int64_t> tickTimes{100 * kMs, 110 * kMs, 120 * kMs, 130 * kMs};
    FrameTicks ticks{1, tickTimes};
    std::vector<PresentRecord> presents{
        {102 * kMs, 1}, {112 * kMs, 2}, {122 * kMs, 3}, {132 * kMs, 4}};
    std::vector<ViewerUpdate> repaints{
        {105 * kMs, 1, 1}, {125 * kMs, 3, 3}, {128 * kMs, 3, 3}, {135 * kMs, 4, 3}};
};

TEST(ClientFigures, TheRepaintsGiveFramesShownTornAndLatency) {
    const Stretch s;
    const ClientFigures c =
        ClientFiguresOf(":5", s.repaints, 50 * kMs, s.presents, s.ticks, 100 * kMs, 1100 * kMs);
    EXPECT_EQ(c.display, ":5");
    ASSERT_TRUE(c.framesPerS && c.shownPerS && c.tornPerS && c.latencyMedianMs);
    EXPECT_DOUBLE_EQ(*c.framesPerS, 4);
    EXPECT_DOUBLE_EQ(*c.shownPerS, 2);
    EXPECT_DOUBLE_EQ(*c.tornPerS, 1);
    EXPECT_DOUBLE_EQ(*c.latencyMedianMs, 5); // frame 1: 5 ms, frame 3: 5 ms
}

// A box not found, or found only after the stretch began, was not followed over it.
TEST(ClientFigures, ABoxNotFollowedOverTheWholeStretchHasNoFigures) {
    const Stretch s;
    for (const std::optional<int64_t> found :
         {std::optional<int64_t>(), std::optional(101 * kMs)}) {
        const ClientFigures c =
            ClientFiguresOf(":5", s.repaints, found, s.presents, s.ticks, 100 * kMs, 1100 * kMs);
        EXPECT_EQ(c.display, ":5");
        EXPECT_FALSE(c.framesPerS || c.shownPerS || c.tornPerS || c.latencyMedianMs ||
                     c.latencyP99Ms);
    }
}

} // namespace
