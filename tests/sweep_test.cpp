// tamrix-sweep as a whole, started as a process against a real X server.
#include "support/child_process.h"
#include "support/late_act.h"
#include "support/own_server.h"
#include "support/temp_folder.h"
#include "support/unwrapped.h"

#include <gtest/gtest.h> // before the X headers, which define None
#include <nlohmann/json.hpp>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <iomanip>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string kSweep = TAMRIX_SWEEP;
// How long a child is given to end: only a hang reaches it, never a slow or loaded machine.
constexpr int kHangMs = 300000;
using Json = nlohmann::json;

using Folder = TempFolder;

Json ReadJson(const std::string& path) { return Json::parse(Child::Contents(path)); }

const Json& Cell(const Json& report, const std::string& mode, int rate) {
    for (const Json& cell : report["cells"])
        if (cell["update_mode"] == mode && cell["rate"] == rate)
            return cell;
    static const Json none;
    ADD_FAILURE() << "no cell " << mode << " at " << rate;
    return none;
}

bool Says(const Child& child, const std::string& text) {
    return child.Errors().find(text) != std::string::npos;
}

// Waits until the sweep says text, or has ended without saying it.
bool SaysOrEnds(Child& sweep, const std::string& text) {
    return WaitFor([&] { return Says(sweep, text) || sweep.Wait(0) >= 0; }) && Says(sweep, text);
}

// What a run of the sweep left: its status, messages and files.
struct Outcome {
    int status = -1;
    std::string errors, csv;
    Json report;
    std::vector<std::string> files;
    bool acted = false; // the act found what it acts on
};

// The Xvfb children of a process.
std::vector<pid_t> XvfbChildren(pid_t parent) {
    std::vector<pid_t> children;
    std::istringstream list(Child::Contents("/proc/" + std::to_string(parent) + "/task/" +
                                            std::to_string(parent) + "/children"));
    for (pid_t child; list >> child;)
        if (Child::Contents("/proc/" + std::to_string(child) + "/comm") == "Xvfb\n")
            children.push_back(child);
    return children;
}

bool Gone(pid_t pid) { return kill(pid, 0) != 0; }

// Whether a figure is a whole number, as a count or a sum of whole steps is.
testing::AssertionResult Whole(double value) {
    if (std::abs(value - std::round(value)) < 1e-6)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << std::setprecision(12) << value << " is not whole";
}

// The top-level window that process pid shows on display, or 0 (the toolkit's group
// leader carries the process id too, but is never mapped).
Window WindowOf(Display* display, pid_t pid) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window root = DefaultRootWindow(display), parent, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* value = nullptr;
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable &&
            XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                               &format, &items, &after, &value) == Success &&
            value && items == 1 && pid_t(*reinterpret_cast<unsigned long*>(value)) == pid)
            found = children[i];
        if (value)
            XFree(value);
    }
    XFree(children);
    return found;
}

// Asks process pid's window to close, as a window manager's close button does.
bool CloseWindowOf(const std::string& displayName, pid_t pid) {
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(displayName.c_str()),
                                                              XCloseDisplay);
    if (!display)
        return false;
    const Window window = WindowOf(display.get(), pid);
    if (!window)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display.get(), window, False, NoEventMask, &event);
    XSync(display.get(), False);
    return true;
}

// Destroys process pid's window from outside, as xdotool's windowclose does: the damage
// the observers hold on it goes with it.
bool DestroyWindowOf(const std::string& displayName, pid_t pid) {
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(displayName.c_str()),
                                                              XCloseDisplay);
    const Window window = display ? WindowOf(display.get(), pid) : 0;
    if (!window)
        return false;
    XDestroyWindow(display.get(), window);
    XSync(display.get(), False);
    return true;
}

// One short sweep for the tests that read its report.
class Sweep : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new Folder;
        Child sweep({kSweep, "--modes=Client Forced,Server Update,No Refresh", "--rates=20,100",
                     "--seconds=1", "--warmup=0.5", "--json=" + *folder / "run.json", "--csv=" + *folder / "run.csv",
                     "--plot=" + *folder / "run.png"},
                    Everything());
        status = sweep.Wait(kHangMs);
        output = sweep.Output();
        errors = sweep.Errors();
    }
    static void TearDownTestSuite() { delete folder; }
    static Folder* folder;
    static int status;
    static std::string output, errors;
};
Folder* Sweep::folder = nullptr;
int Sweep::status = -1;
std::string Sweep::output, Sweep::errors;

TEST_F(Sweep, ReportsEveryCellWithEveryKey) {
    ASSERT_EQ(status, 0) << errors;
    const Json report = ReadJson(*folder / "run.json");
    EXPECT_EQ(report["schema"], "tamrix-sweep/2");
    EXPECT_EQ(report["complete"], true);
    EXPECT_TRUE(report["program"].contains("version"));
    EXPECT_EQ(report["started"].get<std::string>().size(), 20u); // 2026-12-16T10:00:00Z
    EXPECT_EQ(report["machine"]["screen"], "1280x1024x24");
    EXPECT_EQ(report["settings"]["seconds"], 1.0);
    EXPECT_EQ(report["settings"]["warmup"], 0.5);
    EXPECT_GT(report["settings"]["frame"]["width"].get<int>(), 0);
    EXPECT_GT(report["settings"]["frame"]["height"].get<int>(), 0);
    EXPECT_NE(report["machine"]["x_server"].get<std::string>(), "");
    // The process whose CPU time is given as the server's.
    EXPECT_EQ(report["machine"]["x_server_program"], "Xvfb");
    EXPECT_TRUE(report["link"].is_null());
    ASSERT_EQ(report["cells"].size(), 6u);
    for (const Json& cell : report["cells"]) {
        for (const char* key :
             {"update_mode", "display_mode", "rate", "seconds", "ticks_per_s", "frames_per_s",
              "paints_per_s", "window_paints_per_s", "drawn_per_s", "paint_rate_hz", "load_percent",
              "late_ticks", "peak_rss_kib", "measuring_kib"})
            EXPECT_TRUE(cell.contains(key)) << key;
        for (const char* key : {"median", "p90", "p99", "max"})
            EXPECT_TRUE(cell["interval_ms"].contains(key)) << key;
        EXPECT_TRUE(cell["latency_ms"].contains("median") && cell["latency_ms"].contains("p99"));
        EXPECT_TRUE(cell["cpu_us_per_frame"]["program"].is_number());
        EXPECT_TRUE(cell.contains("link") && cell["link"].is_null());
        // The X server here is local: its CPU is known, and in steps fine enough that a
        // second of serving the window is never read as none.
        EXPECT_TRUE(cell["cpu_us_per_frame"]["x_server"].is_number());
        EXPECT_GT(cell["cpu_us_per_frame"]["x_server"].get<double>(), 0);
    }
    // The table on standard output has a heading, a rule and a row per cell, then the
    // summary and the files written; no colour, for it is not a terminal.
    // Above it, the line naming the compositor: none on this Xvfb.
    EXPECT_EQ(output.rfind("no compositor\n", 0), 0u) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 11) << output;
    EXPECT_NE(output.find("\nhighest rate every mode kept up with: "), std::string::npos) << output;
    const std::string wrote = "\nwrote " + *folder / "run.json" + ", " + *folder / "run.csv" +
                              ", " + *folder / "run.png" + "\n";
    EXPECT_EQ(output.substr(output.size() - std::min(output.size(), wrote.size())), wrote)
        << output;
    EXPECT_EQ(output.find("\x1b["), std::string::npos) << output;
    // So has the CSV; and the plot is a PNG.
    const std::string csv = Child::Contents(*folder / "run.csv");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 7);
    EXPECT_EQ(Child::Contents(*folder / "run.png").substr(1, 3), "PNG");
}

// Characters, not bytes: "µ" takes one column of a terminal.
size_t Width(const std::string& line) {
    return size_t(std::count_if(line.begin(), line.end(),
                                [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The table's lines in a sweep's standard output: from its heading to its last row.
std::vector<std::string> TableLines(const std::string& output, size_t cells) {
    std::vector<std::string> lines;
    std::istringstream text(output);
    for (std::string line; std::getline(text, line);)
        if (!lines.empty() || line.rfind("update mode", 0) == 0)
            lines.push_back(line);
    lines.resize(std::min(lines.size(), cells + 2)); // the heading and its rule
    return lines;
}

// The headings a line holds, as the table parts them by two blanks or more.
std::vector<std::string> Headings(const std::string& line) {
    std::vector<std::string> headings;
    for (size_t at = 0; at < line.size();) {
        const size_t gap = line.find("  ", at);
        headings.push_back(line.substr(at, gap - at));
        at = gap == std::string::npos ? line.size() : line.find_first_not_of(' ', gap);
    }
    return headings;
}

constexpr size_t kTerminalWidth = 120;

TEST_F(Sweep, TheTableFitsATerminalOf120Columns) {
    ASSERT_EQ(status, 0) << errors;
    const std::vector<std::string> lines = TableLines(output, 6);
    ASSERT_EQ(lines.size(), 8u) << output;
    for (const std::string& line : lines)
        EXPECT_LE(Width(line), kTerminalWidth) << line;
    const std::vector<std::string> headings = {
        "update mode", "figure", "rate", "drawn/s", "shown/s", "1 % low", "p99 ms",
        "lat p50", "scr lat", "cpu µs/frame", "X µs/frame"};
    EXPECT_EQ(Headings(lines[0]), headings) << output;
}

TEST(SweepTable, SeveralRunsFitAndEveryColumnIsThereWhenAsked) {
    struct Case {
        std::vector<std::string> args;
        size_t widest; // 0: as wide as it takes
        std::vector<std::string> headings;
        bool only; // the table holds these headings and no others
    };
    const std::vector<std::string> cellColumns = {"update mode", "figure", "rate"};
    const auto after = [&](std::vector<std::string> headings) {
        headings.insert(headings.begin(), cellColumns.begin(), cellColumns.end());
        return headings;
    };
    const std::vector<Case> cases = {
        // The runs' spread may leave the last default columns out to fit; the first stay.
        {{}, kTerminalWidth, after({"drawn/s"}), false},
        {{"--columns=all"},
         0,
         after({"ticks/s", "paints/s", "drawn/s", "p50 ms", "p99 ms", "late", "lat p50",
                "lat p99", "shown/s", "scr lat", "1 % low", "0.1 % low", "p1 fps", "stutter %",
                "anim p99", "drawn 1 % low", "cpu µs/frame", "X µs/frame", "RSS KiB",
                "meas. KiB"}),
         false},
        // The cell's columns lead, whatever the order asked.
        {{"--columns=late_ticks,rate,latency_ms.p99"}, 0, after({"late", "lat p99"}), true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {kSweep, "--xvfb", "--modes=Client Forced,No Refresh",
                                         "--rates=1000", "--runs=3", "--seconds=0.3",
                                         "--warmup=0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Child sweep(args, Everything());
        ASSERT_EQ(sweep.Wait(kHangMs), 0) << sweep.Errors();
        const std::vector<std::string> lines = TableLines(sweep.Output(), 2);
        ASSERT_EQ(lines.size(), 4u) << sweep.Output();
        EXPECT_NE(lines[2].find(" ±"), std::string::npos) << lines[2];
        // Every line: the table, what it left out, the summary.
        std::istringstream output(sweep.Output());
        for (std::string line; c.widest && std::getline(output, line);) {
            EXPECT_LE(Width(line), c.widest) << line;
        }
        const std::vector<std::string> headings = Headings(lines[0]);
        if (c.only) {
            EXPECT_EQ(headings, c.headings) << lines[0];
        }
        for (const std::string& heading : c.headings)
            EXPECT_NE(std::find(headings.begin(), headings.end(), heading), headings.end())
                << heading << " in " << lines[0];
    }
}

TEST_F(Sweep, MeasuresWhatTheWindowAndTheServerDid) {
    ASSERT_EQ(status, 0) << errors;
    const Json report = ReadJson(*folder / "run.json");
    // Server Update waits on the server for each frame: its rate is its own, not the clock's.
    for (const char* mode : {"Client Forced", "No Refresh"}) {
        const Json& cell = Cell(report, mode, 100);
        const double seconds = cell["seconds"];
        const double ticks = cell["ticks_per_s"].get<double>() * seconds;
        // The clock never runs ahead of its rate, and the ticks a loaded machine kept it from
        // are counted as missed: together they are the rate over the measured time.
        EXPECT_LE(ticks, 100 * seconds + 1) << mode;
        EXPECT_NEAR(ticks + cell["missed_ticks"].get<double>(), 100 * seconds, 1.5) << mode;
        EXPECT_NEAR(cell["frames_per_s"].get<double>(), cell["ticks_per_s"].get<double>(),
                    1.01 / seconds)
            << mode;
        // Ticks never come before their time; the ticks a loaded machine made it miss
        // lengthen the intervals, so only a clock that missed none keeps the period exactly.
        const double median = cell["interval_ms"]["median"].get<double>();
        EXPECT_GE(median, 9.5) << mode;
        if (cell["missed_ticks"].get<double>() == 0) {
            EXPECT_NEAR(median, 10, 0.5) << mode;
        }
        // On an idle server most ticks come on time, even on a loaded machine.
        EXPECT_LT(cell["late_ticks"].get<double>(), ticks / 2) << mode;
    }
    for (int rate : {20, 100}) {
        const Json& forced = Cell(report, "Client Forced", rate);
        const double seconds = forced["seconds"];
        // Every tick paints inside it, and the server draws each of those copies: exactly
        // those, however late the watch came to read their reports.
        EXPECT_NEAR(forced["paints_per_s"].get<double>(), forced["frames_per_s"].get<double>(),
                    1.01 / seconds);
        EXPECT_EQ(std::lround(forced["drawn_per_s"].get<double>() * seconds),
                  std::lround(forced["paints_per_s"].get<double>() * seconds));
        EXPECT_GT(forced["latency_ms"]["median"].get<double>(), 0);
        // The server's copies in Server Update come with the paint box's bevels: each is
        // still one whole frame.
        const Json& update = Cell(report, "Server Update", rate);
        EXPECT_GT(update["paints_per_s"].get<double>(), 0);
        EXPECT_EQ(std::lround(update["drawn_per_s"].get<double>() * update["seconds"].get<double>()),
                  std::lround(update["paints_per_s"].get<double>() * update["seconds"].get<double>()));
        const Json& none = Cell(report, "No Refresh", rate);
        EXPECT_EQ(none["drawn_per_s"], 0.0);
        EXPECT_EQ(none["paints_per_s"], 0.0);
        EXPECT_TRUE(none["latency_ms"]["median"].is_null());
    }
}

// Without a compositor the window's copies are the screen's repaints, and the frame read
// back after each is the one it copied. A repaint that the next one overtook before its
// pixels were read is unread, and its frame is not counted as shown: that is what the
// screen may fall short of the copies by.
TEST_F(Sweep, WithoutACompositorEveryFrameDrawnReachesTheScreen) {
    ASSERT_EQ(status, 0) << errors;
    const Json report = ReadJson(*folder / "run.json");
    for (const Json& cell : report["cells"]) {
        const std::string name = cell["update_mode"].get<std::string>() + " at " +
                                 std::to_string(cell["rate"].get<int>());
        const Json& screen = cell["screen"];
        ASSERT_TRUE(screen.is_object()) << name;
        const double seconds = cell["seconds"];
        const auto count = [&](const char* key) {
            return std::round(screen[key].get<double>() * seconds);
        };
        const double drawn = std::round(cell["drawn_per_s"].get<double>() * seconds);
        // The same copy reported on two connections: one at the stretch's edge at most.
        EXPECT_NEAR(count("updates_per_s"), drawn, 1) << name;
        EXPECT_GE(count("shown_per_s") + count("unread_per_s"), drawn - 1) << name;
        EXPECT_EQ(screen["repeated_per_s"], 0.0) << name;
        if (drawn == 0) {
            EXPECT_TRUE(screen["latency_ms"]["median"].is_null()) << name;
            continue;
        }
        EXPECT_GT(count("shown_per_s"), 0) << name;
        EXPECT_GT(screen["latency_ms"]["median"].get<double>(), 0) << name;
        // Frames never seen while a later one was: none but those of unread repaints.
        const double presented = std::round(cell["paints_per_s"].get<double>() * seconds);
        EXPECT_LE(screen["dropped_percent"].get<double>() * presented / 100,
                  count("unread_per_s") + 1)
            << name;
    }
}

TEST_F(Sweep, FiguresAreCountsOverTheMeasuredTimeAndFrames) {
    ASSERT_EQ(status, 0) << errors;
    const Json report = ReadJson(*folder / "run.json");
    for (const Json& cell : report["cells"]) {
        const std::string name = cell["update_mode"].get<std::string>() + " at " +
                                 std::to_string(cell["rate"].get<int>());
        const double seconds = cell["seconds"];
        // Each rate is a count over the time measured, not the time asked for.
        for (const char* rate :
             {"ticks_per_s", "frames_per_s", "paints_per_s", "window_paints_per_s", "drawn_per_s"})
            EXPECT_TRUE(Whole(cell[rate].get<double>() * seconds)) << name << ": " << rate;
        // CPU time comes in whole µs (the server's in whole ns), shared among the frames.
        const double frames = std::round(cell["frames_per_s"].get<double>() * seconds);
        EXPECT_TRUE(Whole(cell["cpu_us_per_frame"]["program"].get<double>() * frames)) << name;
        const double serverNs = cell["cpu_us_per_frame"]["x_server"].get<double>() * frames * 1000;
        EXPECT_TRUE(Whole(serverNs)) << name;
        // Read in ns, not in the scheduler's 10 ms ticks that /proc/PID/stat counts.
        EXPECT_NE(std::fmod(std::round(serverNs), 1e7), 0) << name << ": " << serverNs << " ns";
    }
}

TEST_F(Sweep, CompareFlagsOnlyWhatGotWorse) {
    ASSERT_EQ(status, 0) << errors;
    const std::string run = *folder / "run.json";
    Child same({kSweep, "compare", run, run}, Everything());
    EXPECT_EQ(same.Wait(kHangMs), 0) << same.Output() << same.Errors();
    EXPECT_NE(same.Output().find("0 of 6 cells flagged"), std::string::npos) << same.Output();

    Json slower = ReadJson(run);
    for (Json& cell : slower["cells"])
        if (cell["update_mode"] == "Client Forced" && cell["rate"] == 100)
            for (Json* figures : {&cell, &cell["runs"][0]})
                (*figures)["drawn_per_s"] = (*figures)["drawn_per_s"].get<double>() * 0.8;
    std::ofstream(*folder / "slower.json") << slower.dump();
    // One run a side: the fall cannot be told from noise, so it is unknown, said in the cell's
    // row and under the table; it passes the gate, and fails it with --strict.
    Child unknown({kSweep, "compare", run, *folder / "slower.json", "--threshold=10"},
                  Everything());
    EXPECT_EQ(unknown.Wait(kHangMs), 0) << unknown.Errors();
    const std::string table = Unwrapped(unknown.Output());
    EXPECT_NE(table.find("0 of 6 cells flagged"), std::string::npos) << table;
    // The verdict opens the cell's row, its mode and rate after it; the reason follows the
    // table.
    EXPECT_TRUE(std::regex_search(table, std::regex("\nunknown +Client Forced +Unity +100 ")))
        << table;
    EXPECT_NE(table.find("\nClient Forced, Unity, 100/s: unknown: drawn/s"), std::string::npos)
        << table;
    EXPECT_NE(table.find("unknown: Client Forced, Unity, 100/s: drawn/s ×0.800"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("warning: with 1 run a side"), std::string::npos) << table;
    Child strict({kSweep, "compare", run, *folder / "slower.json", "--threshold=10", "--strict"},
                 Everything());
    EXPECT_EQ(strict.Wait(kHangMs), 1) << strict.Errors();

    // A report of the first schema, which has no screen, against this one.
    Json first = ReadJson(run);
    first["schema"] = "tamrix-sweep/1";
    for (Json& cell : first["cells"])
        cell.erase("screen");
    std::ofstream(*folder / "first.json") << first.dump();
    Child schemas({kSweep, "compare", *folder / "first.json", run}, Everything());
    EXPECT_EQ(schemas.Wait(kHangMs), 0) << schemas.Output() << schemas.Errors();
    EXPECT_NE(schemas.Output().find("0 of 6 cells flagged"), std::string::npos) << schemas.Output();

    // A new run that measured nothing fails the comparison, and says why.
    Json nothing = ReadJson(run);
    nothing["cells"] = Json::array();
    nothing["complete"] = false;
    std::ofstream(*folder / "nothing.json") << nothing.dump();
    Child empty({kSweep, "compare", run, *folder / "nothing.json"}, Everything());
    EXPECT_EQ(empty.Wait(kHangMs), 1) << empty.Errors();
    EXPECT_NE(empty.Output().find("flagged: the new report is incomplete"), std::string::npos)
        << empty.Output();
    EXPECT_NE(empty.Output().find("flagged: only in the old report: Client Forced"),
              std::string::npos)
        << empty.Output();
}

// The drawn frames of a report's runs of one cell.
std::vector<double> DrawnRuns(const Json& cell) {
    std::vector<double> drawn;
    for (const Json& run : cell["runs"])
        drawn.push_back(run["drawn_per_s"].get<double>());
    return drawn;
}

// Two sweeps of four runs on one X server, and compare on them. Four runs a side are the
// fewest with which one rank test can reach 5 % (4 against 4 at best p = 0.029; 3 against 3
// at best p = 0.1, and compare warns of it); the cell's six gated figures need five, so the
// cut copy is gated on drawn alone. How often noise alone gets flagged between two sweeps
// of a loaded machine is the benchmark's to measure (bench/compare_noise.sh): here the
// threshold is set past any change load makes, and the runs' test is checked on a copy
// with a cell cut.
TEST(SweepRuns, CompareReadsTheRunsAndFlagsACellCutInEveryRun) {
    const Folder folder;
    for (const char* name : {"a", "b"}) {
        Child sweep({kSweep, "--modes=Client Forced", "--rates=20", "--seconds=1", "--warmup=0.2",
                     "--runs=4", "--json=" + folder / (std::string(name) + ".json"),
                     "--csv=" + folder / (std::string(name) + ".csv")},
                    Everything());
        ASSERT_EQ(sweep.Wait(kHangMs), 0) << sweep.Errors();
        EXPECT_TRUE(Says(sweep, "run 4 of 4, cell 1 of 1: Client Forced")) << sweep.Errors();
    }
    const std::string a = folder / "a.json", b = folder / "b.json";
    const Json report = ReadJson(a);
    EXPECT_EQ(report["settings"]["runs"], 4);
    ASSERT_EQ(report["cells"].size(), 1u);
    const Json& cell = report["cells"][0];
    ASSERT_EQ(cell["runs"].size(), 4u);
    std::vector<double> drawn = DrawnRuns(cell);
    std::sort(drawn.begin(), drawn.end());
    EXPECT_DOUBLE_EQ(cell["drawn_per_s"].get<double>(), (drawn[1] + drawn[2]) / 2);
    EXPECT_EQ(cell["spread"]["drawn_per_s"]["min"], drawn[0]);
    EXPECT_EQ(cell["spread"]["drawn_per_s"]["runs"], 4);
    const std::string csv = Child::Contents(folder / "a.csv");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 5) << csv; // a row per run

    Child pair({kSweep, "compare", a, b, "--threshold=1000"}, Everything());
    EXPECT_EQ(pair.Wait(kHangMs), 0) << pair.Output() << pair.Errors();
    EXPECT_NE(pair.Output().find("4 runs per cell"), std::string::npos) << pair.Output();
    EXPECT_EQ(pair.Output().find("without"), std::string::npos) << pair.Output();

    // Three of the four runs: too few for the test, and said so.
    Json three = report;
    three["cells"][0]["runs"].erase(3);
    std::ofstream(folder / "three.json") << three.dump();
    Child few({kSweep, "compare", folder / "three.json", folder / "three.json"}, Everything());
    EXPECT_EQ(few.Wait(kHangMs), 0) << few.Errors();
    EXPECT_NE(few.Output().find("warning: with 3 runs a side no change can be significant"),
              std::string::npos)
        << few.Output();

    Json cut = report;
    cut["cells"][0]["drawn_per_s"] = cell["drawn_per_s"].get<double>() * 0.7;
    for (Json& run : cut["cells"][0]["runs"])
        run["drawn_per_s"] = run["drawn_per_s"].get<double>() * 0.7;
    std::ofstream(folder / "cut.json") << cut.dump();
    if (drawn[3] * 0.7 >= drawn[0])
        GTEST_SKIP() << "the machine's load spread the runs' drawn frames over more than 30 %";
    Child worse({kSweep, "compare", a, folder / "cut.json", "--markdown=" + folder / "cut.md",
                 "--gate=drawn", "--wide"},
                Everything());
    EXPECT_EQ(worse.Wait(kHangMs), 1) << worse.Errors();
    const std::string table = worse.Output();
    // The cell's row opens with its verdict.
    const size_t row = table.find("\ndrawn/s fell (p 0.029)  Client Forced");
    ASSERT_NE(row, std::string::npos) << table;
    const std::string line = table.substr(row + 1, table.find('\n', row + 1) - row - 1);
    const auto shown = [](double value) {
        std::ostringstream text;
        text << std::fixed << std::setprecision(1) << value;
        return " " + text.str() + " ";
    };
    for (const std::string& value : {shown(cell["drawn_per_s"].get<double>()),
                                     shown(cell["drawn_per_s"].get<double>() * 0.7),
                                     std::string(" 0.700 "), std::string("drawn/s fell (p 0.029)")})
        EXPECT_NE(line.find(value), std::string::npos) << value << " in " << line;
    const std::string markdown = Child::Contents(folder / "cut.md");
    EXPECT_NE(markdown.find("| Client Forced | Unity | 20 |"), std::string::npos) << markdown;
    // By default the table fits a terminal: the verdict in a word, the ratio, the reasons below.
    Child narrow({kSweep, "compare", a, folder / "cut.json", "--gate=drawn"}, Everything());
    EXPECT_EQ(narrow.Wait(kHangMs), 1) << narrow.Errors();
    const std::string text = narrow.Output();
    EXPECT_TRUE(std::regex_search(text, std::regex("\nworse +Client Forced +Unity +20 +0\\.700 ")))
        << text;
    EXPECT_NE(text.find("\nClient Forced, Unity, 20/s: drawn/s fell (p 0.029)\n"),
              std::string::npos)
        << text;
    std::istringstream lines(text);
    for (std::string l; std::getline(lines, l);)
        EXPECT_LE(
            std::count_if(l.begin(), l.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }),
            120)
            << l;
}

// A sweep of runs cut short keeps the runs it finished: each cell reached holds its own.
TEST(SweepRuns, ASignalKeepsTheFinishedRunsOfEachCell) {
    const auto attempt = [](double seconds) {
        Outcome outcome;
        const Folder folder;
        Child sweep({kSweep, "--modes=Client Forced,No Refresh", "--rates=50",
                     SecondsOption(seconds), "--warmup=0.2", "--runs=3", "--json=" + folder / "part.json"},
                    Everything());
        // An ended sweep is reaped: its process id may be another's by now.
        outcome.acted = SaysOrEnds(sweep, "run 2 of 3, cell 2 of 2");
        if (outcome.acted)
            kill(sweep.pid, SIGTERM);
        outcome.status = sweep.Wait(kHangMs);
        outcome.errors = sweep.Errors();
        outcome.report = Json::parse(Child::Contents(folder / "part.json"), nullptr, false);
        return outcome;
    };
    // Late: every run of every cell was measured before the signal.
    const Outcome outcome = UntilTheActLandsInItsCell(1, attempt, [](const Outcome& o) {
        return o.report.is_object() && o.report["complete"] == true;
    });
    ASSERT_TRUE(outcome.acted) << outcome.errors;
    EXPECT_EQ(outcome.status, 130) << outcome.errors;
    const Json& report = outcome.report;
    ASSERT_TRUE(report.is_object()) << outcome.errors;
    EXPECT_EQ(report["complete"], false);
    ASSERT_EQ(report["cells"].size(), 2u);
    // Client Forced's second run ended before No Refresh's began; No Refresh's is cut off.
    const size_t first = report["cells"][0]["runs"].size();
    const size_t second = report["cells"][1]["runs"].size();
    EXPECT_GE(first, 2u);
    EXPECT_LE(second, first);
    EXPECT_GE(second + 1, first);
    EXPECT_NE(outcome.errors.find("interrupted after " + std::to_string(first + second) +
                                  " of 6 cell runs (2 cells, 3 runs each)"),
              std::string::npos)
        << outcome.errors;
}

// A table that cannot be written is a write that failed: status 4.
TEST_F(Sweep, AFullStandardOutputIsAFailedWrite) {
    ASSERT_EQ(status, 0) << errors;
    const std::string run = *folder / "run.json";
    const std::vector<std::vector<std::string>> cases = {
        {"--modes=No Refresh", "--rates=100", "--seconds=0.1", "--warmup=0"},
        {"compare", run, run},
        {"servers", "here=" + run},
        {"--version"},
        {"--list"}};
    for (std::vector<std::string> args : cases) {
        args.insert(args.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", kSweep});
        Child sweep(args, Everything());
        EXPECT_EQ(sweep.Wait(kHangMs), 4) << args[4] << ": " << sweep.Errors();
        EXPECT_TRUE(Says(sweep, "cannot write the table")) << sweep.Errors();
    }
}

TEST(SweepMemory, ACellsPeakIsTheWindowsWhateverCellsFollow) {
    // The measuring buffers are made for each cell's rate and counted apart: a cell at 1/s
    // peaks the same whether a cell at 1000/s follows it or not. Address randomisation
    // alone moves a run's resident memory by some 300 KiB, so it is off for both runs.
    const Folder folder;
    std::vector<Json> reports;
    for (const char* rates : {"--rates=1", "--rates=1,1000"}) {
        Child sweep({"/usr/bin/setarch", "-R", kSweep, "--modes=Client Forced", rates,
                     "--seconds=2", "--warmup=0.5", "--json=" + folder / "memory.json"},
                    Everything());
        ASSERT_EQ(sweep.Wait(kHangMs), 0) << rates << ": " << sweep.Errors();
        reports.push_back(ReadJson(folder / "memory.json"));
    }
    const Json& alone = reports[0]["cells"][0];
    const Json& followed = reports[1]["cells"][0];
    EXPECT_NEAR(alone["peak_rss_kib"].get<double>(), followed["peak_rss_kib"].get<double>(), 256);
    EXPECT_GT(alone["peak_rss_kib"].get<double>(), 1024);
    // The buffers hold what a cell measured: more at 1000/s than at 1/s.
    EXPECT_GT(reports[1]["cells"][1]["measuring_kib"].get<int>(), followed["measuring_kib"].get<int>());
}

TEST(SweepRemote, ATcpDisplayHasNoLocalServerFigure) {
    // Over TCP the socket has no peer process: neither its CPU nor its name is known.
    const OwnServer server({"-listen", "tcp", "-screen", "0", "1280x1024x24"});
    ASSERT_FALSE(server.display.empty()) << "no server";
    const Folder folder;
    Child sweep({kSweep, "--display=127.0.0.1" + server.display, "--modes=Client Forced",
                 "--rates=50", "--seconds=0.5", "--warmup=0.2", "--json=" + folder / "tcp.json"},
                Everything());
    ASSERT_EQ(sweep.Wait(kHangMs), 0) << sweep.Errors();
    const Json report = ReadJson(folder / "tcp.json");
    EXPECT_TRUE(report["machine"]["x_server_program"].is_null());
    ASSERT_EQ(report["cells"].size(), 1u);
    EXPECT_TRUE(report["cells"][0]["cpu_us_per_frame"]["x_server"].is_null());
    EXPECT_GT(report["cells"][0]["cpu_us_per_frame"]["program"].get<double>(), 0);
    EXPECT_GT(report["cells"][0]["drawn_per_s"].get<double>(), 0);
}

TEST(SweepUsage, BadCommandLinesExitWithTwoAndWriteNothing) {
    const Folder folder;
    const std::string json = "--json=" + folder / "out.json";
    const std::string report = R"({"schema": "tamrix-sweep/1", "program": {"version": "1"},
        "started": "", "complete": true, "policy": "Slow", "machine": {"cpu": "", "cores": 1,
        "kernel": "", "x_server": "", "screen": "", "gtk": ""}, "cells": [CELL]})";
    const std::string cell = R"({"update_mode": "No Refresh", "display_mode": "Unity",
        "rate": RATE, "seconds": 1, "ticks_per_s": 1, "frames_per_s": 1, "paints_per_s": 0,
        "window_paints_per_s": 0, "drawn_per_s": 0, "paint_rate_hz": 0, "load_percent": 0,
        "interval_ms": null, "late_ticks": 0, "latency_ms": {"median": null, "p99": null},
        "cpu_us_per_frame": {"program": null, "x_server": null}, "peak_rss_kib": 1})";
    const auto withCell = [&](const std::string& rate) {
        std::string text = report, c = cell;
        c.replace(c.find("RATE"), 4, rate);
        return text.replace(text.find("CELL"), 4, c);
    };
    const std::vector<std::pair<std::string, std::string>> inputs = {
        {"other.json", R"({"schema": "other/1"})"},
        {"broken.json", "{ not json"},
        {"good.json", withCell("10")},
        {"overflow.json", withCell("1e400")},
        {"fraction.json", withCell("2.5")},
        {"deep.json", withCell(std::string(5000, '[') + std::string(5000, ']'))},
        {"huge.json", withCell("10") + std::string(33 << 20, ' ')},
    };
    for (const auto& [name, text] : inputs)
        std::ofstream(folder / name) << text;
    std::vector<std::string> names;
    for (const auto& input : inputs)
        names.push_back(input.first);
    std::sort(names.begin(), names.end());
    const std::string good = folder / "good.json";
    struct Case {
        std::vector<std::string> args;
        std::string mentions;
    };
    const std::vector<Case> cases = {
        {{"--modes=Server Forced", json}, "Server Forced"},
        {{"--figures=Spiral", json}, "Spiral"},
        {{"--rates=0", json}, "--rates"},
        {{"--rates=1001", json}, "--rates"},
        {{"--seconds=0", json}, "--seconds"},
        {{"--seconds=1e-9", json}, "--seconds"},
        {{"--seconds=4294967.3", json}, "--seconds"},
        {{"--seconds=1e15", json}, "--seconds"},
        {{"--seconds=2.5e15", json}, "--seconds"},
        {{"--warmup=3601", json}, "--warmup"},
        {{"--runs=0", json}, "--runs"},
        {{"--runs=101", json}, "--runs"},
        {{"--runs=1.5", json}, "--runs"},
        // An unknown column names the known ones, on its one line.
        {{"--columns=drawn_per_s,fps", json}, "unknown column \"fps\""},
        {{"--columns=fps", json}, "screen.latency_ms.median, "},
        {{"--columns=drawn_per_s,,rate", json}, "--columns has an empty entry"},
        {{"--columns=", json}, "--columns has an empty entry"},
        {{"compare", good, good, "--markdown=/nonexistent/folder/out.md"}, "/nonexistent/folder"},
        {{"compare", good, good, "--markdown=-"}, "--markdown needs a file name"},
        {{"--link=-5", json}, "--link"},
        {{"--link=abc", json}, "--link"},
        {{"--link=1e9", json}, "--link"},
        {{"--link=10,0", json}, "--link"},
        {{"--link=10,fast", json}, "--link"},
        {{"--frobnicate", json}, "see tamrix-sweep --help"},
        {{"compre", good, good}, "unknown command \"compre\": did you mean \"compare\"?"},
        {{"server", "xvfb=" + good}, "did you mean \"servers\"?"},
        {{"stray", json}, "unexpected argument \"stray\""},
        {{"--json=-", "--csv=-"}, "standard output"},
        {{"--json=/nonexistent/folder/out.json"}, "/nonexistent/folder/out.json"},
        {{"--plot=" + folder / "out.gif", json}, "out.gif"},
        {{"compare", folder / "missing.json", folder / "other.json"}, "missing.json"},
        {{"compare", folder / "broken.json", folder / "broken.json"}, "broken.json"},
        {{"compare", folder / "other.json", folder / "other.json"}, "other.json"},
        {{"compare", folder / "other.json"}, "two reports"},
        {{"compare", good, folder / "overflow.json"}, "overflow.json\" is not JSON"},
        {{"compare", good, folder / "fraction.json"}, "cells[0].rate is not a whole number"},
        {{"compare", folder / "deep.json", good}, "deep.json\" nests deeper"},
        {{"compare", good, folder / "huge.json"}, "huge.json\" is larger than"},
        {{"compare", good, good, "--frobnicate"}, "see tamrix-sweep compare --help"},
        {{"servers"}, "servers takes"},
        {{"servers", folder / "other.json"}, "servers takes"},
        {{"servers", "xvfb=" + folder / "broken.json"}, "broken.json"},
        {{"servers", "xvfb=" + folder / "overflow.json"}, "overflow.json"},
        {{"servers", "xvfb=" + folder / "huge.json"}, "huge.json"},
        // The system's reason, and where a file stops being JSON, in the program's words.
        {{"compare", "/nonexistent.json", good}, "cannot read \"/nonexistent.json\": No such file"},
        {{"compare", "/etc/passwd", "/etc/passwd"}, "\"/etc/passwd\" is not JSON: unexpected"},
        {{"compare", "/etc/passwd", "/etc/passwd"}, ", line 1 column 1"},
        // "{ no": "n" may begin "null", "o" cannot go on with it.
        {{"compare", folder / "broken.json", good}, "is not JSON: unexpected 'o', line 1 column 4"},
        {{"--modes=no-refresh,No-Refresh", "--rates=100,100", json}, "more than once"},
        {{"--rates=100,100", json}, "--rates names 100 more than once"},
        {{json, "--csv=" + folder / "out.json"}, "name the same file"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), kSweep);
        Child sweep(args, Everything());
        EXPECT_EQ(sweep.Wait(kHangMs), 2) << args[1] << " " << args.back();
        const std::string errors = sweep.Errors();
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_EQ(errors.rfind("tamrix-sweep: ", 0), 0u) << errors;
        EXPECT_NE(errors.find(c.mentions), std::string::npos) << errors;
        EXPECT_EQ(sweep.Output(), "") << args[1];
        std::vector<std::string> files = folder.Files();
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, names) << args[1];
    }
}

// The link's sockets that process pid holds: abstract, on a display's name, listed by the
// kernel while they live, never files (a client's end of a connection has no name). By
// inode, so that another program's socket of the same name, once the line has let the
// name go, is not taken for the sweep's.
std::vector<std::string> LinkSockets(pid_t pid) {
    std::vector<std::string> held, found;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR* fds = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(fds)) {
            char target[64] = {};
            if (readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target - 1) > 0)
                held.push_back(target);
        }
        closedir(fds);
    }
    std::ifstream table("/proc/net/unix");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string slot, references, protocol, flags, type, state, inode, path;
        fields >> slot >> references >> protocol >> flags >> type >> state >> inode >> path;
        if (path.rfind("@/tmp/.X11-unix/X", 0) == 0 &&
            std::find(held.begin(), held.end(), "socket:[" + inode + "]") != held.end())
            found.push_back(inode);
    }
    return found;
}

// Whether the kernel still lists any of those sockets.
bool Listed(const std::vector<std::string>& inodes) {
    std::ifstream table("/proc/net/unix");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string slot, references, protocol, flags, type, state, inode;
        fields >> slot >> references >> protocol >> flags >> type >> state >> inode;
        if (std::find(inodes.begin(), inodes.end(), inode) != inodes.end())
            return true;
    }
    return false;
}

bool NoLinkSocketFile() {
    for (int n = 200; n < 300; ++n)
        if (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0)
            return false;
    return true;
}

// Over a link of 20 ms with a cap: a cell past the cap leaves a backlog, which the next
// cell waits out, so its drawn frames are its own paints; the probe's round trip is at
// least both delays; the observers still see the server itself.
TEST(SweepLink, CellsOverALinkAreDrainedAndMeasured) {
    const Folder folder;
    const OwnServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_NE(server.display, "") << "no server";
    Child sweep({kSweep, "--display=" + server.display, "--link=20,5", "--modes=Client Update",
                 "--rates=1000,20", "--seconds=2", "--warmup=0.5",
                 "--json=" + folder / "link.json"},
                Everything());
    std::vector<std::string> held;
    EXPECT_TRUE(WaitFor([&] { return !(held = LinkSockets(sweep.pid)).empty(); }))
        << sweep.Errors();
    ASSERT_EQ(sweep.Wait(kHangMs), 0) << sweep.Errors();
    EXPECT_FALSE(Listed(held));
    EXPECT_TRUE(NoLinkSocketFile());
    const Json report = ReadJson(folder / "link.json");
    EXPECT_EQ(report["link"], Json({{"delay_ms", 20.0}, {"mbit", 5.0}}));
    EXPECT_EQ(report["machine"]["x_server_program"], "Xvfb");
    ASSERT_EQ(report["cells"].size(), 2u);
    for (const Json& cell : report["cells"]) {
        const Json& link = cell["link"];
        ASSERT_TRUE(link.is_object()) << cell;
        EXPECT_GE(link["round_trip_ms"]["median"].get<double>(), 40) << link;
        EXPECT_GE(link["round_trip_ms"]["p99"].get<double>(), 40) << link;
        EXPECT_GT(link["bytes_per_frame"]["to_server"].get<double>(), 0) << link;
        EXPECT_GE(link["bytes_per_frame"]["from_server"].get<double>(), 0) << link;
        EXPECT_GE(link["waits_per_s"].get<double>(), 0) << link;
        EXPECT_TRUE(cell["cpu_us_per_frame"]["x_server"].is_number()) << cell;
        // A frame's requests reach the server 20 ms after its tick at the earliest, and the
        // n-th copy the server drew is the n-th frame presented.
        ASSERT_TRUE(cell["latency_ms"]["median"].is_number()) << cell;
        EXPECT_GE(cell["latency_ms"]["median"].get<double>(), 20) << cell;
    }
    // 1000 frames of some 2.5 KB a second are four times what 5 Mbit/s carries; the
    // next cell starts once that backlog has passed the line.
    const Json& next = Cell(report, "Client Update", 20);
    EXPECT_EQ(next["link"]["drained"], true) << next;
    const double seconds = next["seconds"].get<double>();
    EXPECT_NEAR(next["drawn_per_s"].get<double>() * seconds,
                next["paints_per_s"].get<double>() * seconds, 2)
        << next;
}

// The server gone under a link: the display named is the server's, not the link's own.
TEST(SweepLink, ALostServerIsNamedByItsOwnDisplay) {
    std::string display;
    const auto attempt = [&display](double seconds) {
        Outcome outcome;
        const Folder folder;
        const OwnServer server;
        display = server.display;
        if (server.display.empty()) {
            ADD_FAILURE() << "no server";
            return outcome;
        }
        Child sweep({kSweep, "--display=" + server.display, "--link=1,100",
                     "--modes=Client Forced", "--rates=100,200", SecondsOption(seconds),
                     "--warmup=0.2", "--json=" + folder / "r.json"},
                    Everything());
        outcome.acted = SaysOrEnds(sweep, "cell 2 of 2");
        kill(server.server->pid, SIGTERM);
        outcome.status = sweep.Wait(kHangMs);
        outcome.errors = sweep.Errors();
        outcome.report = Json::parse(Child::Contents(folder / "r.json"), nullptr, false);
        return outcome;
    };
    // Late: both cells were measured before the server went.
    const Outcome outcome = UntilTheActLandsInItsCell(2, attempt, [](const Outcome& o) {
        return o.report.is_object() && o.report["cells"].size() == 2;
    });
    ASSERT_TRUE(outcome.acted) << outcome.errors;
    EXPECT_EQ(outcome.status, 3) << outcome.errors;
    EXPECT_NE(outcome.errors.find("lost the connection to the X display \"" + display + "\""),
              std::string::npos)
        << outcome.errors;
}

// A link that cannot be made is one line and status 2, before any window.
TEST(SweepLink, ALinkThatCannotBeMadeIsOneLine) {
    const Folder folder;
    // A server that wants a cookie the sweep does not have.
    std::ofstream(folder / "server.auth").close();
    const std::string cookieFile = folder / "server.auth";
    ASSERT_EQ(std::system(("xauth -q -f " + cookieFile +
                           " add :0 MIT-MAGIC-COOKIE-1 0123456789abcdef0123456789abcdef")
                              .c_str()),
              0);
    const OwnServer refusing({"-auth", cookieFile});
    ASSERT_NE(refusing.display, "") << "no server";
    struct Case {
        std::string display, says;
    };
    const Case cases[] = {{":4999", "--link: cannot reach the X display \":4999\""},
                          {refusing.display, "refused the connection through the link"},
                          {"127.0.0.1:0", "--link needs a display on this machine"}};
    for (const Case& c : cases) {
        Child sweep(
            {kSweep, "--display=" + c.display, "--link=10", "--json=" + folder / "out.json"},
            Environment([](const std::string& e) { return e.rfind("XAUTHORITY=", 0) != 0; }));
        EXPECT_EQ(sweep.Wait(kHangMs), 2) << c.display << sweep.Errors();
        const std::string errors = sweep.Errors();
        EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_NE(access((folder / "out.json").c_str(), F_OK), 0) << c.display;
    }
}

// A display that wants a cookie gets it through the link: the window presents the
// server's, found for the server's display, and the line passes it on.
TEST(SweepLink, ADisplayThatWantsACookieGetsItThroughTheLink) {
    const Folder folder;
    const std::string cookie = "00112233445566778899aabbccddeeff";
    const std::string serverAuth = folder / "server.auth", clientAuth = folder / "client.auth";
    ASSERT_EQ(
        std::system(("xauth -q -f " + serverAuth + " add :0 MIT-MAGIC-COOKIE-1 " + cookie).c_str()),
        0);
    const OwnServer server({"-auth", serverAuth});
    ASSERT_NE(server.display, "") << "no server";
    ASSERT_EQ(std::system(("xauth -q -f " + clientAuth + " add " + server.display +
                           " MIT-MAGIC-COOKIE-1 " + cookie)
                              .c_str()),
              0);
    std::vector<std::string> environment =
        Environment([](const std::string& e) { return e.rfind("XAUTHORITY=", 0) != 0; });
    environment.push_back("XAUTHORITY=" + clientAuth);
    Child sweep({kSweep, "--display=" + server.display, "--link=5", "--modes=Client Forced",
                 "--rates=50", "--seconds=0.5", "--warmup=0.2", "--json=" + folder / "out.json"},
                environment);
    ASSERT_EQ(sweep.Wait(kHangMs), 0) << sweep.Errors();
    const Json report = ReadJson(folder / "out.json");
    ASSERT_EQ(report["cells"].size(), 1u);
    EXPECT_GT(report["cells"][0]["drawn_per_s"].get<double>(), 0);
    EXPECT_TRUE(report["cells"][0]["link"]["round_trip_ms"]["median"].is_number());
}

// The ways out of a run over a link: the line ends with the sweep, and a server that goes
// is a lost display through it too.
TEST(SweepLink, TheLinkEndsWithTheSweep) {
    struct Case {
        const char* what;
        bool killServer;
        int status;
        std::string says;
    };
    const Case cases[] = {{"SIGTERM", false, 130, "interrupted after 1 of 2 cells"},
                          {"lost display", true, 3, "lost the connection to the X display"}};
    for (const Case& c : cases) {
        std::vector<std::string> held;
        const auto attempt = [&c, &held](double seconds) {
            Outcome outcome;
            const Folder folder;
            const OwnServer server;
            if (server.display.empty()) {
                ADD_FAILURE() << c.what << ": no server";
                return outcome;
            }
            Child sweep({kSweep, "--display=" + server.display, "--link=5",
                         "--modes=Client Forced", "--figures=Unity,Fishtail", "--rates=200",
                         SecondsOption(seconds), "--warmup=0.2",
                         "--json=" + folder / "part.json"},
                        Everything());
            if (SaysOrEnds(sweep, "cell 2 of 2")) {
                held = LinkSockets(sweep.pid);
                outcome.acted = true;
                kill(c.killServer ? server.server->pid : sweep.pid, SIGTERM);
            }
            outcome.status = sweep.Wait(kHangMs);
            outcome.errors = sweep.Errors();
            outcome.report = Json::parse(Child::Contents(folder / "part.json"), nullptr, false);
            return outcome;
        };
        // Late: both cells were measured before the act.
        const Outcome outcome = UntilTheActLandsInItsCell(2, attempt, [](const Outcome& o) {
            return o.report.is_object() && o.report["cells"].size() == 2;
        });
        ASSERT_TRUE(outcome.acted) << c.what << ": " << outcome.errors;
        EXPECT_FALSE(held.empty()) << c.what;
        EXPECT_EQ(outcome.status, c.status) << c.what << ": " << outcome.errors;
        EXPECT_NE(outcome.errors.find(c.says), std::string::npos)
            << c.what << ": " << outcome.errors;
        EXPECT_FALSE(Listed(held)) << c.what;
        const Json& report = outcome.report;
        ASSERT_TRUE(report.is_object()) << c.what << ": " << outcome.errors;
        ASSERT_EQ(report["cells"].size(), 1u) << c.what;
        EXPECT_TRUE(report["cells"][0]["link"].is_object()) << c.what;
    }
}

// A report can go to standard output (the table then goes to standard error), and through
// a symbolic link, which stays one.
TEST(SweepOutputs, StandardOutputAndALinkKeepWhatTheyAre) {
    const Folder folder;
    std::ofstream(folder / "cells.csv") << "old";
    ASSERT_EQ(symlink("cells.csv", (folder / "link.csv").c_str()), 0);
    Child sweep({kSweep, "--modes=No Refresh", "--rates=100", "--seconds=0.2", "--warmup=0",
                 "--json=-", "--csv=" + folder / "link.csv"},
                Everything());
    ASSERT_EQ(sweep.Wait(kHangMs), 0) << sweep.Errors();
    const Json report = Json::parse(sweep.Output(), nullptr, false);
    ASSERT_TRUE(report.is_object()) << sweep.Output();
    EXPECT_EQ(report["complete"], true);
    EXPECT_EQ(report["cells"].size(), 1u);
    EXPECT_TRUE(Says(sweep, "update mode")) << sweep.Errors(); // the table's heading
    EXPECT_TRUE(Says(sweep, "\nwrote standard output, " + folder / "link.csv" + "\n"))
        << sweep.Errors();
    struct stat link {};
    ASSERT_EQ(lstat((folder / "link.csv").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_EQ(Child::Contents(folder / "cells.csv").rfind("update_mode,", 0), 0u);
}

// The shortest sweep that writes a report, for the tests of where it goes.
std::string ShortSweep() {
    return "'" + kSweep + "' --modes=no-refresh --rates=100 --seconds=0.2 --warmup=0";
}

// Standard output by any of its names, as the shell set it up: appended to a log the
// shell opened with >>, or into a pipe; the table goes to standard error then.
TEST(SweepOutputs, StandardOutputByNameIsWhatTheShellMadeIt) {
    for (const char* name : {"/dev/stdout", "/dev/fd/1"}) {
        const Folder folder;
        const std::string log = folder / "log.txt";
        std::ofstream(log) << "earlier line\n";
        Child appended({"/bin/sh", "-c", ShortSweep() + " --json=" + name + " >> '" + log + "'"},
                       Everything());
        ASSERT_EQ(appended.Wait(kHangMs), 0) << name << ": " << appended.Errors();
        const std::string text = Child::Contents(log);
        ASSERT_EQ(text.rfind("earlier line\n", 0), 0u) << name << ": " << text;
        const Json report = Json::parse(text.substr(13), nullptr, false);
        EXPECT_TRUE(report.is_object()) << name << ": " << text;
        EXPECT_TRUE(Says(appended, "update mode")) << appended.Errors(); // the table

        Child piped({"/bin/sh", "-c",
                     ShortSweep() + " --json=" + name + " | cat > '" + folder / "piped.json" + "'"},
                    Everything());
        ASSERT_EQ(piped.Wait(kHangMs), 0) << name << ": " << piped.Errors();
        EXPECT_TRUE(ReadJson(folder / "piped.json").is_object()) << name;
        EXPECT_FALSE(Says(piped, "No such file")) << piped.Errors();
    }
}

// A link another user planted in a shared folder (sticky, writable by all) is not
// followed: one line, status 2, and the file it points at keeps what it held.
TEST(SweepOutputs, AnotherUsersLinkInASharedFolderIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a link to another user";
    const Folder folder;
    const std::string shared = folder / "shared", victim = folder / "victim.txt";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    std::ofstream(victim) << "root's own";
    const std::string planted = shared + "/report.json";
    ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
    ASSERT_EQ(lchown(planted.c_str(), 65534, 65534), 0);
    Child sweep({kSweep, "--modes=no-refresh", "--rates=100", "--seconds=0.2", "--warmup=0",
                 "--json=" + planted},
                Everything());
    EXPECT_EQ(sweep.Wait(kHangMs), 2);
    const std::string errors = sweep.Errors();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE(errors.find("uid 65534"), std::string::npos) << errors;
    EXPECT_EQ(Child::Contents(victim), "root's own");
}

// A file name that is not UTF-8 reaches the report's command line as U+FFFD, and the
// report is written.
TEST(SweepOutputs, AFileNameThatIsNotUtf8IsWrittenAndNamed) {
    const Folder folder;
    const std::string path = folder / "r\xE9sultat.json";
    Child sweep({kSweep, "--modes=no-refresh", "--rates=100", "--seconds=0.2", "--warmup=0",
                 "--json=" + path},
                Everything());
    ASSERT_EQ(sweep.Wait(kHangMs), 0) << sweep.Errors();
    const Json report = ReadJson(path);
    ASSERT_TRUE(report["command_line"].is_array());
    EXPECT_EQ(report["command_line"].back(), "--json=" + folder / "r\xEF\xBF\xBDsultat.json");
}

TEST(SweepUsage, VersionIsOneLine) {
    Child sweep({kSweep, "--version"}, Everything());
    EXPECT_EQ(sweep.Wait(kHangMs), 0) << sweep.Errors();
    EXPECT_EQ(sweep.Output(), "tamrix-sweep 1.0.0\n");
    EXPECT_EQ(sweep.Errors(), "");
}

TEST(SweepUsage, ListPrintsTheWindowsEntries) {
    Child sweep({kSweep, "--list"}, Everything());
    EXPECT_EQ(sweep.Wait(kHangMs), 0) << sweep.Errors();
    for (const char* entry : {"Client Forced", "client-forced", "Rollercoaster", "Slow"})
        EXPECT_NE(sweep.Output().find(entry), std::string::npos) << entry << ":\n"
                                                                 << sweep.Output();
    EXPECT_EQ(sweep.Errors(), "");
}

// Short names need no quotes; the report spells the entries as the window does.
TEST(SweepUsage, HyphenatedNamesRun) {
    Child sweep({kSweep, "--modes=no-refresh", "--figures=process-only", "--policy=fast",
                 "--rates=100", "--seconds=0.2", "--warmup=0", "--json=-"},
                Everything());
    ASSERT_EQ(sweep.Wait(kHangMs), 0) << sweep.Errors();
    const Json report = Json::parse(sweep.Output(), nullptr, false);
    ASSERT_TRUE(report.is_object()) << sweep.Output();
    EXPECT_EQ(report["policy"], "Fast");
    ASSERT_EQ(report["cells"].size(), 1u);
    EXPECT_EQ(report["cells"][0]["update_mode"], "No Refresh");
    EXPECT_EQ(report["cells"][0]["display_mode"], "Process Only");
}

// A display the sweep cannot measure is found before its window is shown.
TEST(SweepUsage, ADisplayWithoutDamageIsBadUsageAndWritesNothing) {
    const Folder folder;
    const OwnServer server({"-extension", "DAMAGE"});
    ASSERT_NE(server.display, "") << "no server";
    Child sweep({kSweep, "--display=" + server.display, "--rates=100", "--seconds=0.1",
                 "--json=" + folder / "out.json"},
                Everything());
    EXPECT_EQ(sweep.Wait(kHangMs), 2) << sweep.Errors();
    const std::string errors = sweep.Errors();
    EXPECT_NE(errors.find("has no DAMAGE extension"), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_EQ(sweep.Output(), "");
    EXPECT_EQ(folder.Files(), std::vector<std::string>{});
}

TEST(SweepUsage, NoDisplayAndNoXvfbIsOneClearLine) {
    Child sweep({kSweep, "--seconds=1"},
                Environment([](const std::string& e) { return e.rfind("DISPLAY=", 0) != 0; }));
    EXPECT_EQ(sweep.Wait(kHangMs), 2);
    const std::string errors = sweep.Errors();
    EXPECT_NE(errors.find("cannot open display"), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

// Whether a compositor owns the screen's compositing selection on display.
bool CompositorRuns(const std::string& displayName) {
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(displayName.c_str()),
                                                              XCloseDisplay);
    return display && XGetSelectionOwner(display.get(), XInternAtom(display.get(), "_NET_WM_CM_S0",
                                                                    False)) != 0;
}

// picom with vsync repaints the screen at the server's 60 Hz, whatever the window draws.
TEST(SweepScreen, UnderAVsyncedCompositorFewerFramesReachTheScreenAndLater) {
    if (access("/usr/bin/picom", X_OK) != 0)
        GTEST_SKIP() << "picom is not installed (scripts/test.sh installs it)";
    const Folder folder;
    const OwnServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_NE(server.display, "") << "no server";
    std::vector<std::string> environment =
        Environment([](const std::string& e) { return e.rfind("DISPLAY=", 0) != 0; });
    environment.push_back("DISPLAY=" + server.display);
    // Once seen here: picom could not open a display that had just come up. A second try.
    std::unique_ptr<Child> picom;
    for (int attempt = 0; attempt < 2 && !CompositorRuns(server.display); ++attempt) {
        picom = std::make_unique<Child>(
            std::vector<std::string>{"/usr/bin/picom", "--experimental-backends", "--backend",
                                     "xrender", "--vsync"},
            environment);
        WaitFor([&] { return CompositorRuns(server.display) || picom->Wait(0) != -1; });
    }
    if (!CompositorRuns(server.display))
        GTEST_SKIP() << "picom did not start on " << server.display << ": " << picom->Errors();
    Child sweep({kSweep, "--display=" + server.display, "--modes=Client Forced", "--rates=1000",
                 "--seconds=2", "--warmup=1", "--json=" + folder / "picom.json"},
                Everything());
    ASSERT_EQ(sweep.Wait(kHangMs), 0) << sweep.Errors();
    const Json cell = ReadJson(folder / "picom.json")["cells"][0];
    const Json& screen = cell["screen"];
    ASSERT_TRUE(screen.is_object()) << cell;
    // The window's copies go into its pixmap at the frame clock's pace; the screen is
    // repainted once a refresh at most and shows some of them, each a good part of a
    // refresh later. How many the clock made is the machine's affair: where it drew
    // several frames a refresh, most of them never reached the screen.
    const double drawn = cell["drawn_per_s"].get<double>();
    const double updates = screen["updates_per_s"].get<double>();
    const double refreshes = cell["present"]["vblank_hz"].get<double>();
    EXPECT_GT(refreshes, 30) << cell;
    EXPECT_LT(refreshes, 120) << cell;
    EXPECT_LE(updates, refreshes * 1.1 + 2 / cell["seconds"].get<double>()) << cell;
    EXPECT_GT(screen["shown_per_s"].get<double>(), 0) << cell;
    EXPECT_LE(screen["shown_per_s"].get<double>(), updates) << cell;
    EXPECT_LT(screen["shown_per_s"].get<double>(), drawn) << cell;
    EXPECT_GT(screen["dropped_percent"].get<double>(), 0) << cell;
    if (drawn > 4 * updates) {
        EXPECT_GT(screen["dropped_percent"].get<double>(), 50) << cell;
    }
    // Where the reader kept up with its repaints (a loaded machine may keep it from some),
    // each frame the screen did not show is dropped.
    if (screen["unread_per_s"].get<double>() <= 0.05 * updates) {
        EXPECT_NEAR(screen["dropped_percent"].get<double>(), 100 * (1 - screen["shown_per_s"].get<double>() / drawn), 3)
            << cell;
    }
    if (cell["latency_ms"]["median"].is_number()) {
        EXPECT_GT(screen["latency_ms"]["median"].get<double>(),
                  cell["latency_ms"]["median"].get<double>())
            << cell;
    }
    std::printf("picom at 1000/s: drawn %.1f/s, shown %.1f/s, dropped %.1f %%\n",
                cell["drawn_per_s"].get<double>(), screen["shown_per_s"].get<double>(),
                screen["dropped_percent"].get<double>());
}

// With no compositor every copy is written to the screen as it comes: reads the next
// copy overtook leave their frames shown, however many they are.
TEST(SweepScreen, WithoutACompositorNoFrameIsDroppedAt1000PerSecond) {
    const Folder folder;
    const OwnServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_NE(server.display, "") << "no server";
    Child sweep({kSweep, "--display=" + server.display, "--modes=Client Forced", "--rates=1000",
                 "--seconds=2", "--warmup=1", "--json=" + folder / "bare.json"},
                Everything());
    ASSERT_EQ(sweep.Wait(kHangMs), 0) << sweep.Errors();
    const Json cell = ReadJson(folder / "bare.json")["cells"][0];
    const Json& screen = cell["screen"];
    ASSERT_TRUE(screen.is_object()) << cell;
    const double seconds = cell["seconds"];
    const auto count = [&](const Json& figure) { return std::round(figure.get<double>() * seconds); };
    const double drawn = count(cell["drawn_per_s"]);
    ASSERT_GT(drawn, 0) << cell;
    ASSERT_TRUE(screen["dropped_percent"].is_number()) << cell;
    EXPECT_EQ(screen["dropped_percent"].get<double>(), 0) << cell;
    // Every repaint (every copy) showed its frame; only some were read. (The copies are
    // counted between two stamps of the window's, the repaints by their reports' times:
    // how far those two counts part at the stretch's ends is how late a loaded machine
    // kept the watches, so they are not compared here.)
    EXPECT_NEAR(count(screen["shown_per_s"]), count(screen["updates_per_s"]), 2) << cell;
    EXPECT_EQ(count(screen["read_per_s"]) + count(screen["unread_per_s"]),
              count(screen["updates_per_s"]))
        << cell;
    // Reads start 5 ms apart at the most: past 200 copies a second some are overtaken.
    if (drawn > 300 * seconds) {
        EXPECT_GT(count(screen["unread_per_s"]), 0) << cell;
    }
    std::printf("no compositor at 1000/s: drawn %.1f/s, shown %.1f/s, read %.1f/s, dropped %.1f %%\n",
                cell["drawn_per_s"].get<double>(), screen["shown_per_s"].get<double>(),
                screen["read_per_s"].get<double>(), screen["dropped_percent"].get<double>());
}

TEST(SweepInterrupted, CtrlCWritesWhatWasMeasuredAndStopsItsXvfb) {
    std::vector<pid_t> servers;
    const auto attempt = [&servers](double seconds) {
        Outcome outcome;
        const Folder folder;
        Child sweep({kSweep, "--xvfb", "--modes=Client Forced,Server Request", "--rates=50",
                     SecondsOption(seconds), "--warmup=0.2", "--json=" + folder / "part.json"},
                    Everything());
        if (SaysOrEnds(sweep, "cell 2 of 2")) {
            servers = XvfbChildren(sweep.pid);
            outcome.acted = true;
            kill(sweep.pid, SIGINT);
        }
        outcome.status = sweep.Wait(kHangMs);
        outcome.errors = sweep.Errors();
        outcome.report = Json::parse(Child::Contents(folder / "part.json"), nullptr, false);
        return outcome;
    };
    // Late: both cells were measured before the signal.
    const Outcome outcome = UntilTheActLandsInItsCell(1.5, attempt, [](const Outcome& o) {
        return o.report.is_object() && o.report["cells"].size() == 2;
    });
    ASSERT_TRUE(outcome.acted) << outcome.errors;
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(outcome.status, 130) << outcome.errors;
    const Json& report = outcome.report;
    ASSERT_TRUE(report.is_object()) << outcome.errors;
    EXPECT_EQ(report["complete"], false);
    ASSERT_EQ(report["cells"].size(), 1u); // the unfinished cell is left out
    EXPECT_EQ(report["cells"][0]["update_mode"], "Client Forced");
    EXPECT_TRUE(WaitFor([&] { return Gone(servers[0]); })) << "the private Xvfb still runs";
}

// Each way a run can be cut short in its second cell keeps the first: in the JSON with
// complete false, in the CSV with its complete column false, with one line that says so.
// The window widened during the first cell: that cell is marked and its figures matched to
// the frame's size are left out; moved during the second, which stays measured.
TEST(SweepResized, AResizedCellLosesItsFrameSizedFiguresAndAMovedOneKeepsThem) {
    const OwnServer server({"-screen", "0", "1280x1024x24"});
    ASSERT_NE(server.display, "") << "no server";
    const std::unique_ptr<Display, int (*)(Display*)> x(XOpenDisplay(server.display.c_str()),
                                                        XCloseDisplay);
    ASSERT_TRUE(x);
    std::string output;
    const auto attempt = [&](double seconds) {
        Outcome outcome;
        const Folder folder;
        Child sweep({kSweep, "--display=" + server.display, "--modes=Client Forced",
                     "--figures=Unity,Fishtail", "--rates=100", SecondsOption(seconds),
                     "--warmup=0.2", "--json=" + folder / "r.json"},
                    Everything());
        outcome.acted = SaysOrEnds(sweep, "cell 1 of 2");
        const Window window = outcome.acted ? WindowOf(x.get(), sweep.pid) : 0;
        XWindowAttributes before{};
        outcome.acted = window != 0 && XGetWindowAttributes(x.get(), window, &before);
        if (outcome.acted) {
            XResizeWindow(x.get(), window, unsigned(before.width + 214), unsigned(before.height));
            XSync(x.get(), False);
            if (SaysOrEnds(sweep, "cell 2 of 2")) {
                XMoveWindow(x.get(), window, before.x + 40, before.y + 30);
                XSync(x.get(), False);
            }
        }
        outcome.status = sweep.Wait(kHangMs);
        outcome.errors = sweep.Errors();
        output = sweep.Output();
        outcome.report = Json::parse(Child::Contents(folder / "r.json"), nullptr, false);
        return outcome;
    };
    // Late: the resize landed after the first cell was measured.
    const Outcome outcome = UntilTheActLandsInItsCell(3, attempt, [](const Outcome& o) {
        return o.report.is_object() && o.report["cells"].size() == 2 &&
               o.report["cells"][0]["resized"] == false;
    });
    ASSERT_TRUE(outcome.acted) << outcome.errors;
    ASSERT_EQ(outcome.status, 0) << outcome.errors;
    const Json& report = outcome.report;
    ASSERT_EQ(report["cells"].size(), 2u);
    const Json& resized = report["cells"][0];
    EXPECT_EQ(resized["resized"], true) << resized;
    for (const Json& figure : {resized["drawn_per_s"], resized["latency_ms"]["median"],
                               resized["latency_ms"]["p99"], resized["screen"]})
        EXPECT_TRUE(figure.is_null()) << resized;
    EXPECT_GT(resized["frames_per_s"].get<double>(), 0) << resized;
    const Json& moved = report["cells"][1];
    EXPECT_EQ(moved["resized"], false) << moved;
    EXPECT_GT(moved["drawn_per_s"].get<double>(), 0) << moved;
    EXPECT_TRUE(moved["latency_ms"]["median"].is_number()) << moved;
    EXPECT_NE(output.find("Client Forced (resized)"), std::string::npos) << output;
}

TEST(SweepInterrupted, EveryWayOutKeepsWhatWasMeasured) {
    enum class TAct {
        SignalSweep,
        SignalServer,
        StallServerThenSignalSweep,
        StallSignalResume,
        CloseWindow,
        DestroyWindow
    };
    struct Case {
        const char* what;
        TAct act;
        int signal;
        int status;
        std::string says; // once
    };
    const Case cases[] = {
        {"SIGTERM", TAct::SignalSweep, SIGTERM, 130, "interrupted after 1 of 2 cells"},
        {"SIGHUP", TAct::SignalSweep, SIGHUP, 130, "interrupted after 1 of 2 cells"},
        // Killed outright: the files as they were after the first cell.
        {"SIGKILL", TAct::SignalSweep, SIGKILL, 128 + SIGKILL, "cell 2 of 2"},
        // The window's thread is blocked on the stopped server; the signal still ends it.
        {"SIGINT with the X server stopped", TAct::StallServerThenSignalSweep, SIGINT, 130,
         "interrupted after 1 of 2 cells"},
        // The server answers again after the cell's end was due, within the signal's grace:
        // the signal still wins over that overdue end, and the cell it cut short is left out.
        {"SIGINT, then the X server goes on", TAct::StallSignalResume, SIGINT, 130,
         "interrupted after 1 of 2 cells"},
        {"the window closed", TAct::CloseWindow, 0, 130, "the window was closed after 1 of 2 cells"},
        // The observers' requests on the gone window fail on their own connections.
        {"the window destroyed", TAct::DestroyWindow, 0, 130,
         "the window was closed after 1 of 2 cells"},
        {"lost display", TAct::SignalServer, SIGTERM, 3, "lost the connection to the X display"},
    };
    for (const Case& c : cases) {
        const auto attempt = [&c](double seconds) {
            Outcome outcome;
            const Folder folder;
            const OwnServer server;
            if (server.display.empty()) {
                ADD_FAILURE() << c.what << ": no server";
                return outcome;
            }
            // Both cells draw, so that a stopped server soon blocks the window's thread.
            Child sweep({kSweep, "--display=" + server.display, "--modes=Client Forced",
                         "--figures=Unity,Fishtail", "--rates=1000", SecondsOption(seconds),
                         "--warmup=0.2", "--json=" + folder / "part.json",
                         "--csv=" + folder / "part.csv"},
                        Everything());
            if (!SaysOrEnds(sweep, "cell 2 of 2")) {
                ADD_FAILURE() << c.what << ": " << sweep.Errors();
                return outcome;
            }
            outcome.acted = true;
            switch (c.act) {
            case TAct::SignalSweep:
                kill(sweep.pid, c.signal);
                break;
            case TAct::SignalServer:
                kill(server.server->pid, c.signal);
                break;
            case TAct::StallServerThenSignalSweep:
                kill(server.server->pid, SIGSTOP);
                kill(sweep.pid, c.signal);
                break;
            case TAct::StallSignalResume:
                kill(server.server->pid, SIGSTOP);
                kill(sweep.pid, c.signal);
                // Past the end of the shortest cell, within the signal's grace.
                std::this_thread::sleep_for(std::chrono::milliseconds(3000));
                kill(server.server->pid, SIGCONT);
                break;
            case TAct::CloseWindow:
                outcome.acted = CloseWindowOf(server.display, sweep.pid);
                break;
            case TAct::DestroyWindow:
                outcome.acted = DestroyWindowOf(server.display, sweep.pid);
                break;
            }
            outcome.status = sweep.Wait(kHangMs);
            kill(server.server->pid, SIGCONT);
            outcome.errors = sweep.Errors();
            outcome.report = Json::parse(Child::Contents(folder / "part.json"), nullptr, false);
            outcome.csv = Child::Contents(folder / "part.csv");
            outcome.files = folder.Files();
            return outcome;
        };
        // Late: the second cell was measured to its end before the act.
        const Outcome outcome = UntilTheActLandsInItsCell(2.5, attempt, [](const Outcome& o) {
            return o.report.is_object() && o.report["cells"].size() == 2;
        });
        EXPECT_TRUE(outcome.acted) << c.what << ": " << outcome.errors;
        EXPECT_EQ(outcome.status, c.status) << c.what << ": " << outcome.errors;
        const std::string& errors = outcome.errors;
        const size_t said = errors.find(c.says);
        EXPECT_NE(said, std::string::npos) << c.what << ": " << errors;
        EXPECT_EQ(errors.find(c.says, said + 1), std::string::npos) << c.what << ": " << errors;
        const Json& report = outcome.report;
        EXPECT_TRUE(report.is_object()) << c.what << ": no report";
        if (report.is_object()) {
            EXPECT_EQ(report["complete"], false) << c.what;
            EXPECT_EQ(report["cells"].size(), 1u) << c.what;
            EXPECT_EQ(report["cells"][0]["display_mode"], "Unity") << c.what;
            EXPECT_GT(report["cells"][0]["frames_per_s"].get<double>(), 0) << c.what;
        }
        const std::string& csv = outcome.csv;
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2) << c.what << ": " << csv;
        EXPECT_NE(csv.find(",false,1\n"), std::string::npos) << c.what << ": " << csv;
        // Only the reports: no temporary file is left behind.
        std::vector<std::string> files = outcome.files;
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"part.csv", "part.json"})) << c.what;
    }
}

// A signal while the sweep still connects to its display (here one that does not answer)
// ends it as the sweep's own way out, not as the signal's default.
TEST(SweepInterrupted, ASignalDuringTheStartIsHonoured) {
    const Folder folder;
    const OwnServer server;
    ASSERT_NE(server.display, "") << "no server";
    kill(server.server->pid, SIGSTOP);
    Child sweep({kSweep, "--display=" + server.display, "--json=" + folder / "out.json"},
                Everything());
    // Connecting: the sweep holds a socket, and waits for the server's answer.
    const auto connecting = [&] {
        const std::string fds = "/proc/" + std::to_string(sweep.pid) + "/fd";
        std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(fds.c_str()), closedir);
        while (dirent* entry = dir ? readdir(dir.get()) : nullptr) {
            char target[256] = {};
            if (readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target - 1) > 0 &&
                std::string(target).rfind("socket:", 0) == 0)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(WaitFor(connecting)) << sweep.Errors();
    kill(sweep.pid, SIGTERM);
    EXPECT_EQ(sweep.Wait(kHangMs), 130) << sweep.Errors();
    EXPECT_TRUE(Says(sweep, "interrupted before the sweep began")) << sweep.Errors();
    EXPECT_EQ(folder.Files(), std::vector<std::string>{});
}

} // namespace
