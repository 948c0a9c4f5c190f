// The observers' arithmetic and the report's keys for what they saw: the X server's
// release as text, the compositor's vblank rate and missed vblanks, whether the paint box
// is fully seen, and those figures written and read back. No display.
#include "figures/present_figures.h"
#include "observers/coverage.h"
#include "observers/release_text.h"
#include "reports/report.h"
#include "reports/report_columns.h"
#include "support/sample_report.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <vector>

namespace {

constexpr int64_t kMs = 1000000; // ns

// Each case pairs a vendor and its numeric release with the expected text. For the X.Org vendor
// the number is read as that vendor's version. A number outside its patterns, such as 1234, keeps
// the bare decimal after the vendor's name, and so does any other vendor's number.
TEST(XServerRelease, ReadsAsItsMakersNumberIt) {
    const std::string xorg = "The X.Org Foundation";
    const struct {
        const char* vendor;
        int64_t release;
        const char* text;
    } cases[] = {
        {"The X.Org Foundation", 12101007, "The X.Org Foundation 21.1.7"},
        {"The X.Org Foundation", 12201009, "The X.Org Foundation 22.1.9"},
        {"The X.Org Foundation", 12101000, "The X.Org Foundation 21.1.0"},
        {"The X.Org Foundation", 12011000, "The X.Org Foundation 1.20.11"},
        {"The X.Org Foundation", 11903000, "The X.Org Foundation 1.19.3"},
        {"The X.Org Foundation", 12099901, "The X.Org Foundation 1.20.99.901"},
        {"The X.Org Foundation", 60802000, "The X.Org Foundation 6.8.2"},
        {"The X.Org Foundation", 1234, "The X.Org Foundation 1234"},
        {"Some Vendor", 12101007, "Some Vendor 12101007"},
    };
    // Streaming the release after the check names the failing row in the test output.
    for (const auto& c : cases)
        EXPECT_EQ(XServerText(c.vendor, c.release), c.text) << c.release;
}

// Presents at 60 Hz (UST in whole µs, as the server gives it) at the given vblanks.
std::vector<PresentSample> PresentsAt(std::initializer_list<uint64_t> mscs) {
    // Each present's UST is msc × 16,667 µs, turned into ns by × 1000. For example, msc 100 gives
    // 1,666,700,000 ns, so neighbouring vblanks are 16,667,000 ns apart.
    std::vector<PresentSample> presents;
    for (uint64_t msc : mscs)
        presents.push_back({int64_t(msc) * 16667 * 1000, msc});
    return presents;
}

TEST(PresentFigures, TheVblankRateIsTheServersCountOverItsClock) {
    // Seven presents give six vblanks over six periods of 16,667 µs. The rate is therefore 1e6 /
    // 16667 ≈ 59.998 Hz, not a rounded 60.
    const auto every = PresentsAt({100, 101, 102, 103, 104, 105, 106});
    const auto figures = PresentFiguresOf(every, {});
    ASSERT_TRUE(figures);
    // The 1e-9 tolerance holds only if the rate comes straight from the MSC and UST differences.
    EXPECT_NEAR(figures->vblankHz, 1e6 / 16667, 1e-9);
    // No copies are given, so no vblank can count as missed.
    EXPECT_EQ(figures->missedVblanks, 0);
    // Below two presents, or with no vblank between them, there is no rate.
    EXPECT_FALSE(PresentFiguresOf(PresentsAt({100}), {}));
    // Two presents at the same MSC have a zero vblank count, so there is nothing to divide by and
    // no figures.
    EXPECT_FALSE(PresentFiguresOf(PresentsAt({100, 100}), {}));
}

TEST(PresentFigures, AVblankIsMissedOnlyWhenACopyWaitedAWholePeriodForIt) {
    const int64_t period = 16667 * 1000;
    // This gives the time a fraction of a period after vblank msc. For example, at(10, 0.5) =
    // 166,670,000 + 8,333,500 = 175,003,500 ns.
    const auto at = [&](uint64_t msc, double periods) {
        return int64_t(msc) * period + int64_t(periods * double(period));
    };
    // Each case lists the presents, the copy times in ns and the expected missed count.
    const struct {
        const char* what;
        std::vector<PresentSample> presents;
        std::vector<int64_t> copies;
        int64_t missed;
    } cases[] = {
        {"a present at every vblank", PresentsAt({10, 11, 12, 13}), {at(10, 0.5), at(11, 0.5)}, 0},
        {"vblanks 11 to 14 skipped with nothing new", PresentsAt({10, 15}), {}, 0},
        {"a copy just before vblank 15, shown at 15", PresentsAt({10, 15}), {at(14, 0.9)}, 0},
        {"a copy just after 10: 12, 13 and 14 missed", PresentsAt({10, 15}), {at(10, 0.1)}, 3},
        {"a copy in the middle: 14 missed", PresentsAt({10, 15}), {at(12, 0.5)}, 1},
        {"the first copy counts, not the later",
         PresentsAt({10, 15}),
         {at(10, 0.1), at(13, 0.5)},
         3},
        {"a copy before the gap is not of it", PresentsAt({10, 11, 16}), {at(10, 0.5)}, 0},
        {"two gaps add", PresentsAt({10, 13, 16}), {at(10, 0.1), at(13, 0.1)}, 2},
    };
    // In a gap between presents, the first copy after the earlier present is taken. Each skipped
    // vblank a whole period or more after that copy counts as missed. With presents at 10 and 15
    // and a copy at 10.1, vblanks 12, 13 and 14 lie 1.9, 2.9 and 3.9 periods after it and count,
    // but 11 lies only 0.9 after, so the count is 3. A copy at 10.5 between 10 and 11 belongs to a
    // gap with no skipped vblank.
    for (const auto& c : cases) {
        const auto figures = PresentFiguresOf(c.presents, c.copies);
        // Every case has two presents at distinct vblanks, so figures must exist. ASSERT stops on
        // the first case without them.
        ASSERT_TRUE(figures) << c.what;
        EXPECT_EQ(figures->missedVblanks, c.missed) << c.what;
    }
}

TEST(Coverage, ThePaintBoxIsHiddenWhenAnythingOfItIsCoveredOrOffTheScreen) {
    // RectAt takes x, y, width and height.
    const TRect screen = RectAt(0, 0, 1280, 1024);
    // The box spans columns 100 to 499 and rows 100 to 399. A window starting at row 400 misses
    // it, while one at (499, 399) overlaps its last pixel.
    const TRect box = RectAt(100, 100, 400, 300);
    // Each case gives a box, the windows stacked above it, and whether any of its pixels is
    // unseen.
    const struct {
        const char* what;
        TRect box;
        std::vector<TRect> above;
        bool hidden;
    } cases[] = {
        {"nothing above", box, {}, false},
        {"a window beside it", box, {RectAt(500, 100, 50, 50)}, false},
        {"a window just below it", box, {RectAt(100, 400, 400, 10)}, false},
        {"a window over one pixel of it", box, {RectAt(499, 399, 50, 50)}, true},
        {"a window over all of it", box, {RectAt(0, 0, 1280, 1024)}, true},
        {"a window inside it", box, {RectAt(200, 200, 10, 10)}, true},
        {"one pixel off the left", RectAt(-1, 100, 400, 300), {}, true},
        {"one pixel off the bottom", RectAt(100, 725, 400, 300), {}, true},
        {"touching the bottom right corner", RectAt(880, 724, 400, 300), {}, false},
        {"entirely off the screen", RectAt(2000, 2000, 400, 300), {}, true},
    };
    // The screen's edge hides like a covering window. 725 + 300 = 1025 passes the 1024 rows by
    // one, while 724 + 300 and 880 + 400 end exactly at the edge.
    for (const auto& c : cases)
        EXPECT_EQ(PartlyHidden(c.box, screen, c.above), c.hidden) << c.what;
}

// A report with every key the observers add, written and read back.
SweepReport ObservedReport() {
    // Every observer key is set here to a value a reader would not produce by defaulting. For
    // example, resized is true while screenResized is false, and the load averages have distinct
    // fractions.
    SweepReport r = ReportOfSomeMachine();
    r.machine.display = ":7";
    r.machine.refreshHz = 60;
    r.machine.windowManager = "mutter";
    r.machine.compositorRecorded = true;
    r.machine.compositor = CompositorInfo{"picom", 812};
    r.machine.loadStart = LoadAverage{0.5, 1.25, 2};
    r.machine.loadEnd = LoadAverage{1.5, 1.5, 2.25};
    // The third argument holds a space, so the round trip must keep it as one element.
    r.commandLine = {"tamrix-sweep", "--rates=300", "--modes=Client Forced"};
    CellResult cell;
    cell.updateMode = "Client Forced";
    cell.displayMode = "Unity";
    cell.rate = 300;
    // 1000/3 has no exact decimal form, so reading it back checks that the number is written with
    // enough digits.
    cell.rateRun = 1000.0 / 3;
    cell.missedTicks = 12;
    cell.obscured = true;
    cell.resized = true;
    cell.screenResized = false;
    // The fields are vblankHz 60 and missedVblanks 4.
    cell.present = PresentFigures{60, 4};
    r.cells.push_back(cell);
    return r;
}

TEST(ObservedKeys, AreWrittenAndReadBack) {
    const TempFolder folder;
    const SweepReport written = ObservedReport();
    // The report is written to disk for ReadReport. A separate parse of the same text checks the
    // key names themselves.
    std::ofstream(folder / "r.json") << ReportJson(written);
    const auto json = nlohmann::json::parse(ReportJson(written));
    EXPECT_EQ(json["machine"]["compositor"]["name"], "picom");
    EXPECT_EQ(json["machine"]["load_average"]["start"].size(), 3u);
    // The frame is not set in ObservedReport, so 469 comes from ReportOfSomeMachine.
    EXPECT_EQ(json["frame"]["width"], 469);
    EXPECT_EQ(json["command_line"][1], "--rates=300");
    EXPECT_EQ(json["cells"][0]["present"]["missed_vblanks"], 4);

    // Reading back goes through the file, not the in-memory text.
    const SweepReport read = ReadReport(folder / "r.json");
    EXPECT_EQ(read.machine.display, ":7");
    EXPECT_EQ(read.machine.refreshHz, 60);
    EXPECT_EQ(read.machine.windowManager, "mutter");
    ASSERT_TRUE(read.machine.compositor);
    EXPECT_EQ(read.machine.compositor->name, "picom");
    EXPECT_EQ(read.machine.compositor->pid, 812);
    EXPECT_EQ(read.machine.loadStart, written.machine.loadStart);
    EXPECT_EQ(read.machine.loadEnd, written.machine.loadEnd);
    EXPECT_EQ(read.commandLine, written.commandLine);
    const CellResult& cell = read.cells.at(0);
    EXPECT_DOUBLE_EQ(*cell.rateRun, 1000.0 / 3);
    EXPECT_EQ(cell.missedTicks, 12);
    EXPECT_EQ(cell.obscured, true);
    EXPECT_EQ(cell.resized, true);
    EXPECT_EQ(cell.screenResized, false);
    EXPECT_FALSE(cell.drawnPerS); // never measured: null, not 0
    ASSERT_TRUE(cell.present);
    EXPECT_EQ(cell.present->vblankHz, 60);
    EXPECT_EQ(cell.present->missedVblanks, 4);
    // The compositor text puts the pid after the name in parentheses.
    EXPECT_EQ(CompositorText(read.machine), "picom (pid 812)");
    // The first column appends a marker for obscured and one for resized. screenResized is false
    // and adds none.
    EXPECT_EQ(ReportColumns().front().Value(cell), "Client Forced (obscured) (resized)");
}

TEST(ObservedKeys, AreUnknownInAReportWithoutThem) {
    const TempFolder folder;
    // The test starts from a full report and strips every key the observers add, leaving a report
    // that lacks them.
    auto json = nlohmann::json::parse(ReportJson(ObservedReport()));
    for (const char* key :
         {"display", "refresh_hz", "window_manager", "compositor", "load_average"})
        json["machine"].erase(key);
    json.erase("frame");
    json.erase("command_line");
    for (const char* key :
         {"rate_run", "missed_ticks", "obscured", "resized", "screen_resized", "present"})
        json["cells"][0].erase(key);
    std::ofstream(folder / "old.json") << json.dump();
    const SweepReport read = ReadReport(folder / "old.json");
    // Each missing key must read as absent, not as an empty string or zero.
    EXPECT_FALSE(read.machine.display || read.machine.refreshHz || read.machine.windowManager ||
                 read.machine.compositor || read.machine.loadStart || read.machine.loadEnd);
    // With compositorRecorded false, CompositorLine can tell "not recorded" apart from the "no
    // compositor" of a recorded machine.
    EXPECT_FALSE(read.machine.compositorRecorded);
    EXPECT_EQ(CompositorLine(read), "compositor: not recorded");
    EXPECT_TRUE(read.commandLine.empty());
    const CellResult& cell = read.cells.at(0);
    EXPECT_FALSE(cell.rateRun || cell.missedTicks || cell.obscured || cell.resized ||
                 cell.screenResized || cell.present);
    // Without obscured or resized, the first column is the bare update mode.
    EXPECT_EQ(ReportColumns().front().Value(cell), "Client Forced");
}

TEST(ObservedKeys, NoCompositorIsSaidSo) {
    SweepReport r = ObservedReport();
    // compositorRecorded stays true from ObservedReport, so an empty compositor reads as none
    // running.
    r.machine.compositor.reset();
    EXPECT_EQ(CompositorLine(r), "no compositor");
    // Without a pid the line holds only the name.
    r.machine.compositor = CompositorInfo{"xcompmgr", std::nullopt};
    EXPECT_EQ(CompositorLine(r), "compositor: xcompmgr");
}

} // namespace
