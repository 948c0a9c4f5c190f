// tamrix-sweep as a whole, started as a process against a real X server.
#include "support/child_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iomanip>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string kSweep = TAMRIX_SWEEP;
using Json = nlohmann::json;

// A folder of its own for a test's files, removed with what is in it.
struct Folder {
    Folder() {
        char name[] = "/tmp/tamrix-sweep-test-XXXXXX";
        path = mkdtemp(name);
    }
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        if (DIR* dir = opendir(path.c_str())) {
            while (dirent* entry = readdir(dir))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    names.push_back(entry->d_name);
            closedir(dir);
        }
        return names;
    }
    std::string path;
};

std::vector<std::string> Everything() {
    return Environment([](const std::string&) { return true; });
}

Json ReadJson(const std::string& path) { return Json::parse(Child::Contents(path)); }

const Json& Cell(const Json& report, const std::string& mode, int rate) {
    for (const Json& cell : report["cells"])
        if (cell["update_mode"] == mode && cell["rate"] == rate)
            return cell;
    static const Json none;
    ADD_FAILURE() << "no cell " << mode << " at " << rate;
    return none;
}

// Whether a figure is a whole number, as a count or a sum of whole steps is.
testing::AssertionResult Whole(double value) {
    if (std::abs(value - std::round(value)) < 1e-6)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << std::setprecision(12) << value << " is not whole";
}

int XvfbServers() {
    return std::system("exit $(pgrep -x Xvfb | wc -l)") >> 8;
}

// One short sweep for the tests that read its report.
class Sweep : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new Folder;
        Child sweep({kSweep, "--modes=Client Forced,Server Update,No Refresh", "--rates=20,100",
                     "--seconds=1",
                     "--warmup=0.5", "--json=" + *folder / "run.json", "--csv=" + *folder / "run.csv",
                     "--plot=" + *folder / "run.png"},
                    Everything());
        status = sweep.Wait(60000);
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
    EXPECT_EQ(report["schema"], "tamrix-sweep/1");
    EXPECT_EQ(report["complete"], true);
    EXPECT_TRUE(report["program"].contains("version"));
    EXPECT_EQ(report["started"].get<std::string>().size(), 20u); // 2026-12-16T10:00:00Z
    EXPECT_EQ(report["machine"]["screen"], "1280x1024x24");
    EXPECT_NE(report["machine"]["x_server"].get<std::string>(), "");
    // The process whose CPU time is given as the server's.
    EXPECT_EQ(report["machine"]["x_server_program"], "Xvfb");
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
        // The X server here is local: its CPU is known, and in steps fine enough that a
        // second of serving the window is never read as none.
        EXPECT_TRUE(cell["cpu_us_per_frame"]["x_server"].is_number());
        EXPECT_GT(cell["cpu_us_per_frame"]["x_server"].get<double>(), 0);
    }
    // The table on standard output has a heading, a rule and a row per cell.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 8) << output;
    // So has the CSV; and the plot is a PNG.
    const std::string csv = Child::Contents(*folder / "run.csv");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 7);
    EXPECT_EQ(Child::Contents(*folder / "run.png").substr(1, 3), "PNG");
}

TEST_F(Sweep, MeasuresWhatTheWindowAndTheServerDid) {
    ASSERT_EQ(status, 0) << errors;
    const Json report = ReadJson(*folder / "run.json");
    // Server Update waits on the server for each frame: its rate is its own, not the clock's.
    for (const char* mode : {"Client Forced", "No Refresh"}) {
        const Json& cell = Cell(report, mode, 100);
        EXPECT_NEAR(cell["ticks_per_s"].get<double>(), 100, 5) << mode;
        EXPECT_NEAR(cell["frames_per_s"].get<double>(), 100, 5) << mode;
        EXPECT_NEAR(cell["interval_ms"]["median"].get<double>(), 10, 0.5) << mode;
        // On an idle server most ticks come on time, even on a loaded machine.
        const double ticks = cell["ticks_per_s"].get<double>() * cell["seconds"].get<double>();
        EXPECT_LT(cell["late_ticks"].get<double>(), ticks / 2) << mode;
    }
    for (int rate : {20, 100}) {
        const Json& forced = Cell(report, "Client Forced", rate);
        const double seconds = forced["seconds"];
        // Every tick paints inside it, and the server draws each of those copies.
        EXPECT_NEAR(forced["paints_per_s"].get<double>(), forced["frames_per_s"].get<double>(),
                    1.01 / seconds);
        EXPECT_NEAR(forced["drawn_per_s"].get<double>(), forced["paints_per_s"].get<double>(),
                    1.01 / seconds);
        EXPECT_GT(forced["latency_ms"]["median"].get<double>(), 0);
        // The server's copies in Server Update come with the paint box's bevels: each is
        // still one whole frame.
        const Json& update = Cell(report, "Server Update", rate);
        EXPECT_GT(update["paints_per_s"].get<double>(), 0);
        EXPECT_NEAR(update["drawn_per_s"].get<double>(), update["paints_per_s"].get<double>(),
                    1.01 / update["seconds"].get<double>());
        const Json& none = Cell(report, "No Refresh", rate);
        EXPECT_EQ(none["drawn_per_s"], 0.0);
        EXPECT_EQ(none["paints_per_s"], 0.0);
        EXPECT_TRUE(none["latency_ms"]["median"].is_null());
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
    EXPECT_EQ(same.Wait(10000), 0) << same.Output() << same.Errors();
    EXPECT_NE(same.Output().find("0 of 6 cells flagged"), std::string::npos) << same.Output();

    Json slower = ReadJson(run);
    for (Json& cell : slower["cells"])
        if (cell["update_mode"] == "Client Forced" && cell["rate"] == 100)
            cell["drawn_per_s"] = cell["drawn_per_s"].get<double>() * 0.8;
    std::ofstream(*folder / "slower.json") << slower.dump();
    Child worse({kSweep, "compare", run, *folder / "slower.json", "--threshold=10"}, Everything());
    EXPECT_EQ(worse.Wait(10000), 1) << worse.Errors();
    const std::string table = worse.Output();
    EXPECT_NE(table.find("1 of 6 cells flagged"), std::string::npos) << table;
    const size_t flagged = table.find("drawn/s fell");
    ASSERT_NE(flagged, std::string::npos) << table;
    const size_t row = table.rfind('\n', flagged) + 1;
    EXPECT_EQ(table.substr(row, 13), "Client Forced") << table;
    EXPECT_NE(table.substr(row, flagged - row).find(" 100 "), std::string::npos) << table;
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
        ASSERT_EQ(sweep.Wait(60000), 0) << rates << ": " << sweep.Errors();
        reports.push_back(ReadJson(folder / "memory.json"));
    }
    const Json& alone = reports[0]["cells"][0];
    const Json& followed = reports[1]["cells"][0];
    EXPECT_NEAR(alone["peak_rss_kib"].get<double>(), followed["peak_rss_kib"].get<double>(), 256);
    EXPECT_GT(alone["peak_rss_kib"].get<double>(), 1024);
    // The buffers hold what a cell measured: more at 1000/s than at 1/s.
    EXPECT_GT(reports[1]["cells"][1]["measuring_kib"].get<int>(), followed["measuring_kib"].get<int>());
}

// An Xvfb of the test's own, on a free display, stopped with the test.
struct OwnXvfb {
    explicit OwnXvfb(const std::vector<std::string>& options) {
        std::vector<std::string> args = {"/usr/bin/Xvfb", "-displayfd", "1"};
        args.insert(args.end(), options.begin(), options.end());
        server = std::make_unique<Child>(args, Everything());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (server->Output().find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        number = server->Output();
        if (!number.empty() && number.back() == '\n')
            number.pop_back();
    }
    ~OwnXvfb() {
        kill(server->pid, SIGTERM);
        server->Wait(5000);
    }
    std::unique_ptr<Child> server;
    std::string number; // empty when it did not start
};

TEST(SweepRemote, ATcpDisplayHasNoLocalServerFigure) {
    // Over TCP the socket has no peer process: neither its CPU nor its name is known.
    const OwnXvfb xvfb({"-listen", "tcp", "-screen", "0", "1280x1024x24"});
    ASSERT_FALSE(xvfb.number.empty()) << "no server";
    const Folder folder;
    Child sweep({kSweep, "--display=127.0.0.1:" + xvfb.number, "--modes=Client Forced",
                 "--rates=50", "--seconds=0.5", "--warmup=0.2", "--json=" + folder / "tcp.json"},
                Everything());
    ASSERT_EQ(sweep.Wait(60000), 0) << sweep.Errors();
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
    std::ofstream(folder / "other.json") << R"({"schema": "other/1"})";
    std::ofstream(folder / "broken.json") << "{ not json";
    const std::vector<std::vector<std::string>> cases = {
        {"--modes=Server Forced", json},
        {"--figures=Spiral", json},
        {"--rates=0", json},
        {"--rates=1001", json},
        {"--seconds=0", json},
        {"--json=/nonexistent/folder/out.json"},
        {"--plot=" + folder / "out.gif", json},
        {"compare", folder / "missing.json", folder / "other.json"},
        {"compare", folder / "broken.json", folder / "broken.json"},
        {"compare", folder / "other.json", folder / "other.json"},
        {"compare", folder / "other.json"},
        {"servers"},
        {"servers", folder / "other.json"},
        {"servers", "xvfb=" + folder / "broken.json"},
    };
    for (std::vector<std::string> args : cases) {
        args.insert(args.begin(), kSweep);
        Child sweep(args, Everything());
        EXPECT_EQ(sweep.Wait(10000), 2) << args[1];
        const std::string errors = sweep.Errors();
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_EQ(errors.rfind("tamrix-sweep: ", 0), 0u) << errors;
        EXPECT_EQ(sweep.Output(), "") << args[1];
        std::vector<std::string> files = folder.Files();
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"broken.json", "other.json"})) << args[1];
    }
}

TEST(SweepUsage, NoDisplayAndNoXvfbIsOneClearLine) {
    Child sweep({kSweep, "--seconds=1"},
                Environment([](const std::string& e) { return e.rfind("DISPLAY=", 0) != 0; }));
    EXPECT_EQ(sweep.Wait(10000), 2);
    const std::string errors = sweep.Errors();
    EXPECT_NE(errors.find("cannot open display"), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

TEST(SweepInterrupted, CtrlCWritesWhatWasMeasuredAndStopsItsXvfb) {
    const Folder folder;
    const int servers = XvfbServers();
    Child sweep({kSweep, "--xvfb", "--modes=Client Forced,Server Request", "--rates=50",
                 "--seconds=1.5", "--warmup=0.2", "--json=" + folder / "part.json"},
                Everything());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (sweep.Errors().find("cell 2 of 2") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(sweep.Errors().find("cell 2 of 2"), std::string::npos) << sweep.Errors();
    EXPECT_EQ(XvfbServers(), servers + 1);
    kill(sweep.pid, SIGINT);
    EXPECT_EQ(sweep.Wait(15000), 130) << sweep.Errors();
    const Json report = ReadJson(folder / "part.json");
    EXPECT_EQ(report["complete"], false);
    ASSERT_EQ(report["cells"].size(), 1u); // the unfinished cell is left out
    EXPECT_EQ(report["cells"][0]["update_mode"], "Client Forced");
    EXPECT_EQ(XvfbServers(), servers);
}

TEST(SweepInterrupted, SigtermOrALostDisplayKeepWhatWasMeasured) {
    struct Case {
        const char* what;
        bool killServer; // else SIGTERM to the sweep
        int status;
    };
    for (const Case c : {Case{"SIGTERM", false, 130}, Case{"lost display", true, 3}}) {
        const Folder folder;
        // A server of the test's own, so that it can end it.
        Child server({"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp"}, Everything());
        const auto started = std::chrono::steady_clock::now();
        while (server.Output().find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::string number = server.Output();
        ASSERT_NE(number.find('\n'), std::string::npos) << c.what << ": no server";
        number.pop_back();
        Child sweep({kSweep, "--display=:" + number, "--modes=Client Forced,No Refresh",
                     "--rates=50", "--seconds=1.5", "--warmup=0.2", "--json=" + folder / "part.json"},
                    Everything());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (sweep.Errors().find("cell 2 of 2") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kill(c.killServer ? server.pid : sweep.pid, SIGTERM);
        EXPECT_EQ(sweep.Wait(15000), c.status) << c.what << ": " << sweep.Errors();
        const Json report = ReadJson(folder / "part.json");
        EXPECT_EQ(report["complete"], false) << c.what;
        EXPECT_EQ(report["cells"].size(), 1u) << c.what;
        kill(server.pid, SIGTERM);
        server.Wait(5000);
    }
}

} // namespace
