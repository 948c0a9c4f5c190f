#include "sweep/sweep_main.h"

#include "app/tamrix_main.h"
#include "platform/application.h"
#include "platform/form_reader.h"
#include "sweep/compare.h"
#include "sweep/machine.h"
#include "sweep/options.h"
#include "sweep/plot.h"
#include "sweep/private_xvfb.h"
#include "sweep/process_cpu.h"
#include "sweep/report.h"
#include "sweep/required_extensions.h"
#include "sweep/servers.h"
#include "sweep/signal_watch.h"
#include "sweep/sweep_driver.h"
#include "sweep/whole_file.h"
#include "ui/playground.h"
#include "waveform/renderer.h"

#include <glib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace {

const char* const kVersion = "1.0.0";
// How long a signal waits for the window's thread to end the run before the signal's own
// thread writes what was measured and ends the program: the window's thread may be held
// by a stalled X server.
constexpr std::chrono::milliseconds kSignalGrace{3000};
constexpr size_t kEveryCell = SIZE_MAX;

// How a run ended.
enum class TEnd { Done, Signal, WindowClosed, LostDisplay };

// What the ways out of a run (its end, a signal, the lost display) need. They come on
// different threads; under the lock, the first of them writes the final files.
struct Run {
    SweepOptions options;
    size_t plannedCells = 0;
    std::atomic<bool> interrupted{false};

    std::mutex lock; // over what follows
    SweepReport report; // its cells are the driver's
    const SweepDriver* driver = nullptr;
    PrivateXvfb* xvfb = nullptr;
    size_t writtenCells = 0;        // in the files so far
    size_t keptCells = kEveryCell;  // after a signal: those finished before it
    std::optional<int> endStatus;   // the files are final; the program ends with this
};
Run* g_run = nullptr;

// The driver, known to the other threads while it lives.
class DriverRegistration {
public:
    DriverRegistration(Run& run, const SweepDriver& driver) : m_run(run) {
        std::lock_guard lock(m_run.lock);
        m_run.driver = &driver;
    }
    ~DriverRegistration() {
        std::lock_guard lock(m_run.lock);
        m_run.driver = nullptr;
    }
    DriverRegistration(const DriverRegistration&) = delete;
    DriverRegistration& operator=(const DriverRegistration&) = delete;

private:
    Run& m_run;
};

void Say(const std::string& line) { std::fprintf(stderr, "tamrix-sweep: %s\n", line.c_str()); }

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

WindowLists ListsOfTheWindow() {
    return {ListItemsOf("TPlayground", "UpdateMode"), ListItemsOf("TPlayground", "DisplayMode"),
            ListItemsOf("TPlayground", "WidgetMode")};
}

// The report as it stands, with the cells the files may hold; the lock is held.
SweepReport ReportSoFar(const Run& run) {
    SweepReport report = run.report;
    if (run.driver)
        report.cells = run.driver->Results();
    if (report.cells.size() > run.keptCells)
        report.cells.resize(run.keptCells);
    return report;
}

// On the window's thread, which sizes the frame; the lock is held.
void NoteFrameSize(Run& run) {
    if (run.report.settings) {
        run.report.settings->frameWidth = FrameWidth;
        run.report.settings->frameHeight = FrameHeight;
    }
}

bool ToStandardOutput(const SweepOptions& options) { return options.json == "-" || options.csv == "-"; }

// After each finished cell: the JSON and the CSV so far, complete false, so that a run
// killed outright keeps what it measured. Streams get the report once, at the end.
void WriteSoFar(Run& run) {
    std::lock_guard lock(run.lock);
    if (run.endStatus || !run.driver)
        return;
    NoteFrameSize(run);
    SweepReport report = ReportSoFar(run);
    if (report.cells.size() <= run.writtenCells)
        return;
    run.writtenCells = report.cells.size();
    report.complete = false;
    const auto rewrite = [](const std::string& path, const std::string& content) {
        try {
            if (!path.empty() && Rewritable(path))
                WriteWhole(path, content);
        } catch (const std::exception& e) {
            Say(e.what());
        }
    };
    rewrite(run.options.json, ReportJson(report));
    rewrite(run.options.csv, ReportCsv(report));
}

// The end of a run, on whichever thread it came: the table, the final files and a line of
// what happened; the lock is held. Returns the exit status.
int WriteFinal(Run& run, TEnd end) {
    SweepReport report = ReportSoFar(run);
    std::vector<std::vector<double>> intervals;
    if (run.driver)
        intervals = run.driver->Intervals();
    intervals.resize(report.cells.size());
    report.complete = end == TEnd::Done && report.cells.size() == run.plannedCells;
    const std::string done = std::to_string(report.cells.size()) + " of " +
                             std::to_string(run.plannedCells) + " cells";
    if (end == TEnd::Signal)
        Say("interrupted after " + done);
    else if (end == TEnd::WindowClosed)
        Say("the window was closed after " + done);
    else if (!report.complete && end == TEnd::Done)
        Say("the sweep stopped after " + done);

    bool written = true;
    // With a report on standard output, the table goes to standard error.
    FILE* table = ToStandardOutput(run.options) ? stderr : stdout;
    if (std::fputs(ReportTable(report).c_str(), table) < 0 || std::fflush(table) != 0) {
        Say(std::string("cannot write the table: ") + std::strerror(errno));
        written = false;
    }
    const auto attempt = [&](const std::string& path, const auto& write) {
        if (path.empty())
            return;
        try {
            write();
        } catch (const std::exception& e) {
            Say(e.what());
            written = false;
        }
    };
    attempt(run.options.json, [&] { WriteWhole(run.options.json, ReportJson(report)); });
    attempt(run.options.csv, [&] { WriteWhole(run.options.csv, ReportCsv(report)); });
    attempt(run.options.plot, [&] { DrawPlot(report, intervals, run.options.plot); });
    int status = kSweepDone;
    if (end == TEnd::LostDisplay)
        status = kSweepLostDisplay;
    else if (!written)
        status = kSweepOutputFailed;
    else if (!report.complete)
        status = kSweepInterrupted;
    run.endStatus = status;
    return status;
}

// The lock, for the first way out; a later one ends the program as the first decided.
std::unique_lock<std::mutex> ClaimEnd(Run& run) {
    std::unique_lock lock(run.lock);
    if (run.endStatus)
        std::_Exit(*run.endStatus);
    return lock;
}

// Off the window's thread, which may be blocked: write, stop the private server, end.
[[noreturn]] void EndHere(Run& run, TEnd end) {
    int status = kSweepInterrupted;
    {
        const auto lock = ClaimEnd(run);
        try {
            if (run.driver)
                status = WriteFinal(run, end);
            else
                Say("interrupted before the sweep began; nothing written");
        } catch (...) {
        }
        if (run.xvfb)
            run.xvfb->Stop();
        std::_Exit(end == TEnd::LostDisplay ? kSweepLostDisplay : status);
    }
}

// The X connection is gone mid-sweep: keep what was measured and end.
void OnConnectionLost() noexcept {
    if (g_run)
        EndHere(*g_run, TEnd::LostDisplay);
}

// On the signals' thread. A pending signal wins over the next cell: the cells finished
// so far are the run's.
void OnSignal(Run& run) {
    run.interrupted = true;
    {
        std::lock_guard lock(run.lock);
        if (!run.endStatus && run.keptCells == kEveryCell)
            run.keptCells = run.driver ? run.driver->Results().size() : 0;
    }
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer) -> gboolean {
            if (Application)
                Application->Terminate();
            return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
}

std::string Clock(double seconds) {
    const long whole = long(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

// The table of compare or servers; false when standard output would not take it.
bool PrintTable(const std::string& table) {
    if (std::fputs(table.c_str(), stdout) >= 0 && std::fflush(stdout) == 0)
        return true;
    Say(std::string("cannot write the table: ") + std::strerror(errno));
    return false;
}

int Compare(int argc, char** argv) {
    try {
        const CompareOptions options = ParseCompareOptions(argc, argv);
        const SweepReport older = ReadReport(options.older);
        const SweepReport newer = ReadReport(options.newer);
        const Comparison comparison = CompareReports(older, newer, options.threshold);
        if (!PrintTable(ComparisonTable(comparison, older, newer)))
            return kSweepOutputFailed;
        return comparison.Failed() ? kSweepFlagged : kSweepDone;
    } catch (const UsageError& e) {
        Say(e.what());
    } catch (const ReportError& e) {
        Say(e.what());
    }
    return kSweepUsage;
}

int Servers(int argc, char** argv) {
    try {
        const ServersOptions options = ParseServersOptions(argc, argv);
        try {
            if (!options.plot.empty())
                CheckWritable(options.plot);
        } catch (const std::runtime_error& e) {
            throw UsageError(e.what());
        }
        std::vector<ServerReport> servers;
        for (const auto& [label, file] : options.reports)
            servers.push_back({label, ReadReport(file)});
        if (!PrintTable(ServersTable(servers)))
            return kSweepOutputFailed;
        if (!options.plot.empty())
            DrawServersPlot(servers, options.plot);
        return kSweepDone;
    } catch (const UsageError& e) {
        Say(e.what());
    } catch (const ReportError& e) {
        Say(e.what());
    } catch (const std::runtime_error& e) {
        Say(e.what()); // the plot could not be written
        return kSweepOutputFailed;
    }
    return kSweepUsage;
}

int Sweep(int argc, char** argv) {
    Run run;
    g_run = &run;
    const SignalWatch signals([&run](int) { OnSignal(run); },
                              [&run] { EndHere(run, TEnd::Signal); }, kSignalGrace);
    try {
        run.options = ParseSweepOptions(argc, argv, ListsOfTheWindow());
        if (run.options.version) {
            return PrintTable(std::string("tamrix-sweep ") + kVersion + "\n") ? kSweepDone
                                                                             : kSweepOutputFailed;
        }
        for (const std::string* path : {&run.options.json, &run.options.csv, &run.options.plot})
            if (!path->empty())
                CheckWritable(*path);
    } catch (const std::exception& e) {
        Say(e.what());
        return kSweepUsage;
    }
    run.plannedCells = PlanCells(run.options).size();
    std::unique_ptr<PrivateXvfb> xvfb;
    std::string display = run.options.display;
    if (run.options.xvfb) {
        try {
            xvfb = std::make_unique<PrivateXvfb>();
        } catch (const std::exception& e) {
            Say(e.what());
            return kSweepUsage;
        }
        display = xvfb->Display();
        std::lock_guard lock(run.lock);
        run.xvfb = xvfb.get();
    }
    std::string displayOption = "--display=" + display;
    char* platformArgs[] = {argv[0], displayOption.data(), nullptr};
    int platformCount = display.empty() ? 1 : 2;
    char** platformArgv = platformArgs;
    try {
        InitializePlatform(platformCount, platformArgv);
    } catch (const std::exception& e) {
        Say(std::string(e.what()) + " (use --display=D or --xvfb)");
        return kSweepUsage;
    }
    SetConnectionLostAction(OnConnectionLost);
    {
        std::lock_guard lock(run.lock);
        run.report.version = kVersion;
        run.report.started = UtcNow();
        run.report.policy = run.options.policy;
        run.report.settings = RunSettings{run.options.seconds, run.options.warmup, 0, 0};
        run.report.machine = DescribeMachine(DisplayName(), ToolkitVersion());
    }
    const bool terminal = isatty(STDERR_FILENO);
    std::unique_ptr<SweepDriver> driver;
    bool finished = false;
    int status = kSweepUsage;
    try {
        // Before the window is shown: a display it cannot measure is bad usage.
        RequireExtensions(DisplayName());
        BuildWindow();
        // Unattended: an error of the window's goes to standard error, not into a box
        // that would hold the sweep until someone answers it.
        Application->SetErrorReport(TApplication::TErrorReport::Console);
        Playground->Show();
        driver = std::make_unique<SweepDriver>(
            *Playground, run.options, TWatching::On, PeerProcess(DisplayConnection()),
            [terminal, &run](size_t k, size_t n, const CellPlan& cell, double left) {
                if (run.interrupted) {
                    Application->Terminate();
                    return;
                }
                WriteSoFar(run);
                const std::string line = "cell " + std::to_string(k) + " of " +
                                         std::to_string(n) + ": " + cell.updateMode + ", " +
                                         std::to_string(cell.rate) + "/s, " + cell.displayMode +
                                         "; " + Clock(left) + " left";
                if (terminal)
                    std::fprintf(stderr, "\r\033[K%s", line.c_str());
                else
                    std::fprintf(stderr, "%s\n", line.c_str());
            });
    } catch (const std::exception& e) {
        Say(e.what());
        driver.reset();
    }
    if (driver) {
        const DriverRegistration registration(run, *driver);
        driver->Start(terminal ? SweepDriver::TProgressBeat::EverySecond
                               : SweepDriver::TProgressBeat::CellStarts,
                      [&finished] {
                          finished = true;
                          Application->Terminate();
                      });
        if (!run.interrupted)
            Application->Run();
        if (terminal)
            std::fputs("\r\033[K", stderr);
        const auto lock = ClaimEnd(run);
        NoteFrameSize(run);
        status = WriteFinal(run, run.interrupted ? TEnd::Signal
                                 : finished      ? TEnd::Done
                                                 : TEnd::WindowClosed);
    }
    driver.reset();
    FinalizePlatform();
    Playground = nullptr;
    SetConnectionLostAction(nullptr);
    g_run = nullptr;
    return status;
}

} // namespace

int SweepMain(int argc, char** argv) {
    switch (CommandOf(argc, argv)) {
    case TCommand::Compare:
        return Compare(argc, argv);
    case TCommand::Servers:
        return Servers(argc, argv);
    case TCommand::Sweep:
        break;
    }
    // Before anything else: a signal that comes during the start still ends the sweep its
    // own way, with what was measured written.
    try {
        SignalWatch::HoldEndingSignals();
    } catch (const std::exception& e) {
        Say(e.what());
        return kSweepUsage;
    }
    try {
        return Sweep(argc, argv);
    } catch (const std::exception& e) {
        Say(e.what()); // no way to watch for signals
        return kSweepUsage;
    }
}
