// Each frame of a cell on record, without a display: the rows from a synthetic frame log and
// watches, and their CSV with its derived columns.
#include "figures/frame_rows.h"
#include "reports/frames_csv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int64_t kMs = 1000000; // ns

// Frames 5 to 9 ticked every 10 ms from 100 ms, each presented 1 ms later and copied 2 ms
// after its tick; frame 7 presented twice. The stretch is [105, 150) ms: frame 5 is before.
struct Log {
    std::vector<int64_t> ticks = {100 * kMs, 110 * kMs, 120 * kMs, 130 * kMs, 140 * kMs};
    std::vector<PresentRecord> presents = {{101 * kMs, 5}, {111 * kMs, 6}, {121 * kMs, 7},
                                           {125 * kMs, 7}, {131 * kMs, 8}, {141 * kMs, 9}};
    std::vector<FrameAt> copies = {{5, 102 * kMs}, {6, 112 * kMs}, {7, 122 * kMs},
                                   {7, 126 * kMs}, {8, 132 * kMs}, {9, 142 * kMs}};
    // The screen showed 5 (before the stretch), 6, then 8: 7 never; 9 not yet.
    std::vector<FrameAt> shown = {{6, 116 * kMs}, {8, 136 * kMs}};
    FrameTicks Ticks() const { return {5, ticks}; }
};

TEST(FrameRows, ARowPerFrameTickedInTheStretchWithWhatBecameOfIt) {
    const Log log;
    const FrameSightings seen{log.copies, std::span<const FrameAt>(log.shown), std::nullopt};
    const std::vector<FrameRow> rows =
        FrameRowsOf(log.Ticks(), log.presents, seen, 105 * kMs, 150 * kMs);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].frame, 6u);
    EXPECT_EQ(rows[0].tick, 110 * kMs);
    EXPECT_EQ(rows[0].present, 111 * kMs);
    EXPECT_EQ(rows[0].drawn, 112 * kMs);
    EXPECT_EQ(rows[0].shown, 116 * kMs);
    EXPECT_FALSE(rows[0].sinceShownNs); // the first showing in the stretch
    EXPECT_EQ(rows[0].dropped, false);
    // Frame 7: its first present and that present's copy; never shown, 8 was.
    EXPECT_EQ(rows[1].present, 121 * kMs);
    EXPECT_EQ(rows[1].drawn, 122 * kMs);
    EXPECT_FALSE(rows[1].shown);
    EXPECT_EQ(rows[1].dropped, true);
    EXPECT_EQ(rows[2].sinceShownNs, 20 * kMs);
    // Frame 9 is on its way: not shown, and no later frame was.
    EXPECT_FALSE(rows[3].shown);
    EXPECT_EQ(rows[3].dropped, false);
    EXPECT_FALSE(rows[3].viewer);
}

TEST(FrameRows, AnUnwatchedScreenLeavesShownAndDroppedUnknown) {
    const Log log;
    const std::vector<FrameRow> rows =
        FrameRowsOf(log.Ticks(), log.presents, {log.copies, std::nullopt, std::nullopt},
                    105 * kMs, 150 * kMs);
    ASSERT_EQ(rows.size(), 4u);
    for (const FrameRow& r : rows) {
        EXPECT_FALSE(r.shown);
        EXPECT_FALSE(r.dropped);
    }
}

TEST(FramesCsv, TimesFromTheSweepsStartAndTheDerivedColumns) {
    const Log log;
    const FrameSightings seen{log.copies, std::span<const FrameAt>(log.shown), std::nullopt};
    const std::vector<FrameRow> rows =
        FrameRowsOf(log.Ticks(), log.presents, seen, 105 * kMs, 150 * kMs);
    EXPECT_EQ(FramesCsvHeader(),
              "cell,run,update_mode,rate,frame,tick_s,present_s,drawn_s,shown_s,viewer_s,"
              "ms_between_ticks,ms_between_shown,ms_until_drawn,ms_until_shown,dropped\n");
    const std::string csv = FramesCsvRows({3, 2, "Client Forced", 100}, rows, 100 * kMs);
    EXPECT_EQ(csv,
              "3,2,Client Forced,100,6,0.010000000,0.011000000,0.012000000,0.016000000,,,,"
              "2.000000,6.000000,0\n"
              "3,2,Client Forced,100,7,0.020000000,0.021000000,0.022000000,,,10.000000,,"
              "2.000000,,1\n"
              "3,2,Client Forced,100,8,0.030000000,0.031000000,0.032000000,0.036000000,,"
              "10.000000,20.000000,2.000000,6.000000,0\n"
              "3,2,Client Forced,100,9,0.040000000,0.041000000,0.042000000,,,10.000000,,"
              "2.000000,,0\n");
}

} // namespace
