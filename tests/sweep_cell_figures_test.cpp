// The driver's arithmetic on a cell's readings, and its measuring buffers: no display.
#include "figures/append_log.h"
#include "figures/cell_figures.h"
#include "figures/mapped_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>
#include <unistd.h>

namespace {

TEST(CellFigures, OnlyADrawingOverTheWholeFrameIsAFrameCopy) {
    // The paint box shows a 400 x 300 frame at (10, 20) inside 2-pixel bevels.
    const TRect frame = RectAt(10, 20, 400, 300);
    struct Case {
        const char* what;
        TRect drawn;
        bool copy;
    } cases[] = {
        {"the frame", RectAt(10, 20, 400, 300), true},
        {"the whole box with its bevels", RectAt(8, 18, 404, 304), true},
        {"the window", RectAt(0, 0, 1280, 1024), true},
        {"the top bevel", RectAt(8, 18, 404, 2), false},
        {"the left bevel", RectAt(8, 18, 2, 304), false},
        {"a read-out's text", RectAt(500, 40, 60, 14), false},
        {"one pixel short in width", RectAt(10, 20, 399, 300), false},
        {"one pixel short in height", RectAt(10, 20, 400, 299), false},
        {"shifted right", RectAt(11, 20, 400, 300), false},
        {"shifted down", RectAt(10, 21, 400, 300), false},
        {"shifted left, so short on the right", RectAt(9, 20, 400, 300), false},
        {"shifted up, so short at the bottom", RectAt(10, 19, 400, 300), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsWholeFrameCopy(c.drawn, frame), c.copy) << c.what;
    // Before the first frame there is no frame to copy.
    EXPECT_FALSE(IsWholeFrameCopy(RectAt(0, 0, 100, 100), RectAt(0, 0, 0, 0)));
}

// The one overlap the observers share: edges that only touch share no pixel, and boxes at
// the far end of the coordinates do not wrap round.
TEST(CellFigures, BoxesOverlapWhereTheyShareAPixel) {
    constexpr int32_t kFar = INT32_MAX - 10;
    const struct {
        TRect a, b;
        bool overlap;
    } cases[] = {
        {RectAt(0, 0, 10, 10), RectAt(5, 5, 10, 10), true},
        {RectAt(0, 0, 10, 10), RectAt(10, 0, 10, 10), false},
        {RectAt(0, 0, 10, 10), RectAt(0, 10, 10, 10), false},
        {RectAt(0, 0, 10, 10), RectAt(2, 2, 3, 3), true},
        {RectAt(0, 0, 10, 10), RectAt(-5, -5, 5, 5), false},
        {RectAt(kFar, kFar, 100, 100), RectAt(0, 0, 10, 10), false},
        {RectAt(kFar, 0, 100, 10), RectAt(kFar + 5, 0, 1, 1), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Overlap(c.a, c.b), c.overlap) << c.a.left << "," << c.a.top << " " << c.b.left;
        EXPECT_EQ(Overlap(c.b, c.a), c.overlap);
    }
}

// A box from a place and a size ends at the place plus the size; one that would run past
// the end of the coordinates stops there, and its size is still one int32_t holds.
TEST(CellFigures, ABoxFromAPlaceAndASizeEndsThere) {
    static_assert(RectAt(10, 20, 400, 300) == Rect(10, 20, 410, 320));
    static_assert(Width(RectAt(10, 20, 400, 300)) == 400);
    static_assert(Height(RectAt(10, 20, 400, 300)) == 300);
    static_assert(RectAt(-5, -5, 5, 5) == Rect(-5, -5, 0, 0));
    static_assert(RectAt(0, 0, 0, 0) == TRect{});
    constexpr int32_t kFar = INT32_MAX - 10;
    EXPECT_EQ(RectAt(kFar, kFar, 100, 100), Rect(kFar, kFar, INT32_MAX, INT32_MAX));
    EXPECT_EQ(Width(RectAt(kFar, 0, 100, 1)), 10);
    EXPECT_EQ(RectAt(INT32_MIN + 10, 0, -100, 1), Rect(INT32_MIN + 10, 0, INT32_MIN, 1));
    EXPECT_EQ(Width(RectAt(INT32_MIN + 10, 0, -100, 1)), -10);
    EXPECT_EQ(RectAt(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX),
              Rect(INT32_MIN, INT32_MIN, -1, -1));
}

TEST(CellFigures, CpuPerFrameIsNothingBelowTheClocksStep) {
    constexpr int64_t kMsNs = 1000000;
    struct Case {
        int64_t usedNs, resolutionNs;
        int32_t frames;
        std::optional<double> perFrameUs;
    } cases[] = {
        {30 * kMsNs, 1, 100, 300.0},
        {30 * kMsNs, 10 * kMsNs, 100, 300.0},
        {0, 10 * kMsNs, 100, std::nullopt},         // a coarse clock that has not moved
        {9 * kMsNs, 10 * kMsNs, 100, std::nullopt}, // below its step
        {0, 1, 100, std::nullopt},                  // not even one step: not a zero
        {1, 1, 4, 0.00025},
        {30 * kMsNs, 1, 0, std::nullopt}, // no frame
    };
    for (const Case& c : cases)
        EXPECT_EQ(CpuPerFrameUs(c.usedNs, c.resolutionNs, c.frames), c.perFrameUs)
            << c.usedNs << " ns in steps of " << c.resolutionNs << " over " << c.frames;
}

TEST(MappedArray, OnlyThePagesWrittenAreResident) {
    const int64_t pageKib = sysconf(_SC_PAGESIZE) / 1024;
    struct Report {
        int64_t at;
        int32_t x, y, width, height;
    };
    MappedArray<Report> ring(size_t(1) << 20); // 24 MiB
    EXPECT_EQ(ring.ResidentKib(), 0);
    ring[0] = {1, 2, 3, 4, 5};
    EXPECT_EQ(ring.ResidentKib(), pageKib);
    ring[ring.Size() - 1] = {6, 7, 8, 9, 10};
    EXPECT_EQ(ring.ResidentKib(), 2 * pageKib);
    EXPECT_EQ(ring[0].height, 5);
    EXPECT_EQ(ring[ring.Size() - 1].at, 6);
    // Written through, the pages are all there.
    MappedArray<int64_t> ticks(4096);
    std::memset(&ticks[0], 1, ticks.Size() * sizeof(int64_t));
    EXPECT_EQ(ticks.ResidentKib(), int64_t(4096 * sizeof(int64_t) / 1024));
}

} // namespace

// The observers' one log: what was appended, in order, up to its capacity; one past it is
// not kept and marks the log overflowed.
TEST(AppendLog, KeepsWhatFitsAndSaysWhenMoreCame) {
    constexpr size_t kCapacity = 3;
    AppendLog<int64_t> log(kCapacity);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_TRUE(log.Entries().empty());
    for (int64_t i = 0; i < int64_t(kCapacity); ++i)
        EXPECT_TRUE(log.Append(10 * i));
    EXPECT_FALSE(log.Overflowed());
    EXPECT_FALSE(log.Append(99));
    EXPECT_TRUE(log.Overflowed());
    ASSERT_EQ(log.Count(), kCapacity);
    const std::span<const int64_t> entries = log.Entries();
    EXPECT_EQ(std::vector<int64_t>(entries.begin(), entries.end()),
              (std::vector<int64_t>{0, 10, 20}));
    EXPECT_EQ(log.At(2), 20);
}
