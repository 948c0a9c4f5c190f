#include "sweep/sweep_main.h"

#include "app/tamrix_main.h"
#include "figures/mann_whitney.h"
#include "links/link_meter.h"
#include "links/x_link.h"
#include "observers/machine.h"
#include "observers/process_cpu.h"
#include "observers/required_extensions.h"
#include "platform/application.h"
#include "platform/form_reader.h"
#include "reports/frames_csv.h"
#include "reports/compare.h"
#include "reports/compare_markdown.h"
#include "reports/report.h"
#include "reports/servers.h"
#include "reports/whole_file.h"
#include "sweep/ab_main.h"
#include "sweep/command_output.h"
#include "sweep/options.h"
#include "sweep/private_xvfb.h"
#include "sweep/run_ending.h"
#include "sweep/signal_watch.h"
#include "sweep/sweep_driver.h"
#include "ui/playground.h"

#include <glib.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace {

const char* const kVersion = "1.0.0";
// How long a signal waits for the window's thread to end the run before the signal's own
// thread writes what was measured and ends the program: the window's thread may be held
// by a stalled X server.
constexpr std::chrono::milliseconds kSignalGrace{3000};

Invocation* g_run = nullptr; // for the lost display's action, which has no argument
std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The window's own name for its list of display policies.
constexpr const char* kDisplayPolicyList = "WidgetMode";

WindowLists ListsOfTheWindow() {
    return {ListItemsOf("TPlayground", "UpdateMode"), ListItemsOf("TPlayground", "DisplayMode"),
            ListItemsOf("TPlayground", kDisplayPolicyList)};
}

// The X connection is gone mid-sweep: keep what was measured and end.
void OnConnectionLost() noexcept {
    if (g_run)
        EndNow(*g_run, TEnd::LostDisplay);
}

// On the signals' thread: the window's loop is asked to end.
void OnSignal(Invocation& run) {
    NoteSignal(run);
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

// "cell 3 of 4", or with runs "run 2 of 5, cell 3 of 4": the kth of n cell runs measured.
std::string RunAndCell(size_t k, size_t n, size_t gridCells) {
    const std::string cell =
        "cell " + std::to_string((k - 1) % gridCells + 1) + " of " + std::to_string(gridCells);
    if (n == gridCells)
        return cell;
    return "run " + std::to_string((k - 1) / gridCells + 1) + " of " +
           std::to_string(n / gridCells) + ", " + cell;
}

// Before anything is measured: runs that no comparison of them could ever decide.
void WarnOfTooFewRuns(size_t runs, size_t cells) {
    if (const auto warning =
            TooFewRunsWarning(runs, TestsOfCells(cells, DefaultGate()), kDefaultSignificanceLevel))
        Say("warning: compared with another sweep like it, " + *warning);
}

int Compare(int argc, char** argv) {
    try {
        const CompareOptions options = ParseCompareOptions(argc, argv);
        const SweepReport older = ReadReport(options.older);
        const SweepReport newer = ReadReport(options.newer);
        if (!options.markdown.empty())
            CheckWritableForUsage(options.markdown);
        return ReportComparison(older, newer, options);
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
    // As given: the parsing of the options takes them out of argv.
    const std::vector<std::string> commandLine(argv, argv + argc);
    Invocation run;
    g_run = &run;
    // Made before the signals' thread, so that it outlives an overdue end on that thread.
    std::unique_ptr<PrivateXvfb> xvfb;
    const SignalWatch signals([&run](int) { OnSignal(run); },
                              [&run] { EndNow(run, TEnd::Signal); }, kSignalGrace);
    try {
        const WindowLists lists = ListsOfTheWindow();
        run.options = ParseSweepOptions(argc, argv, lists);
        if (run.options.version || run.options.list) {
            const std::string text = run.options.version
                                         ? std::string("tamrix-sweep ") + kVersion + "\n"
                                         : ListsText(lists);
            return PrintTable(text) ? kSweepDone : kSweepOutputFailed;
        }
        for (const std::string* path : {&run.options.json, &run.options.csv, &run.options.plot,
                                        &run.options.markdown, &run.options.html,
                                        &run.options.frames, &run.options.openMetrics})
            if (!path->empty())
                CheckWritable(*path);
    } catch (const std::exception& e) {
        Say(e.what());
        return kSweepUsage;
    }
    run.plannedCells = PlanCells(run.options).size();
    if (run.options.runs > 1)
        WarnOfTooFewRuns(size_t(run.options.runs), run.plannedCells);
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
    // The window's path goes through the link; the observers keep the server's own.
    std::unique_ptr<XLink> link;
    if (run.options.link) {
        try {
            link = std::make_unique<XLink>(display, *run.options.link);
        } catch (const std::exception& e) {
            Say(e.what());
            return kSweepUsage;
        }
        display = link->Display();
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
    const std::string serverDisplay = link ? link->ServerDisplay() : DisplayName();
    // The link's display is the sweep's own relay: a loss is the server's.
    SetLostDisplayName(serverDisplay);
    std::unique_ptr<LinkMeter> linkMeter;
    {
        std::lock_guard lock(run.lock);
        run.report.version = kVersion;
        run.report.started = UtcNow();
        run.report.policy = run.options.policy;
        run.report.settings = RunSettings{run.options.seconds, run.options.warmup, 0, 0};
        run.report.settings->runs = run.options.runs;
        run.report.machine = DescribeMachine(serverDisplay, ToolkitVersion());
        run.report.commandLine = commandLine;
        run.report.link = run.options.link;
        if (!run.options.frames.empty())
            run.report.framesClock = kFramesClock;
    }
    const bool terminal = isatty(STDERR_FILENO);
    std::unique_ptr<SweepDriver> driver;
    bool finished = false;
    int status = kSweepUsage;
    try {
        // Before the window is shown: a display it cannot measure is bad usage.
        RequireExtensions(serverDisplay);
        if (link) {
            if (link->Line().Accepted() <= XLink::kWindowConnection)
                throw LinkError("--link: the window did not connect through the link");
            linkMeter = std::make_unique<LinkMeter>(*link, DisplayConnection());
        }
        BuildWindow();
        // Unattended: an error of the window's goes to standard error, not into a box
        // that would hold the sweep until someone answers it.
        Application->SetErrorReport(TApplication::TErrorReport::Console);
        Playground->Show();
        driver = std::make_unique<SweepDriver>(
            *Playground, run.options, TWatching::On,
            link ? link->ServerProcess() : PeerProcess(DisplayConnection()),
            [terminal, &run](size_t k, size_t n, const CellPlan& cell, double left) {
                if (run.interrupted) {
                    Application->Terminate();
                    return;
                }
                WriteSoFar(run);
                const std::string line = RunAndCell(k, n, run.plannedCells) + ": " +
                                         cell.updateMode + ", " + std::to_string(cell.rate) +
                                         "/s, " + cell.displayMode + "; " + Clock(left) + " left";
                if (terminal)
                    std::fprintf(stderr, "\r\033[K%s", line.c_str());
                else
                    std::fprintf(stderr, "%s\n", line.c_str());
            },
            linkMeter.get());
        std::lock_guard lock(run.lock);
        run.report.machine.waylandOutput = driver->WatchedOutput();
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
        status = EndRun(run, run.interrupted         ? TEnd::Signal
                             : driver->SetUpFailed() ? TEnd::SetUpFailed
                             : finished              ? TEnd::Done
                                                     : TEnd::WindowClosed);
    }
    driver.reset();
    FinalizePlatform();
    Playground = nullptr;
    SetConnectionLostAction(nullptr);
    SetLostDisplayName("");
    g_run = nullptr;
    return status;
}

} // namespace

int SweepMain(int argc, char** argv) {
    // A reader of standard output that has gone is a failed write (status 4), not the end
    // of the program before its files are written.
    std::signal(SIGPIPE, SIG_IGN);
    // The help's column names hold "µ": GLib writes them in the terminal's character set,
    // which it knows only from the locale. Numbers keep the C locale's point.
    std::setlocale(LC_CTYPE, "");
    switch (CommandOf(argc, argv)) {
    case TCommand::Compare:
        return Compare(argc, argv);
    case TCommand::Servers:
        return Servers(argc, argv);
    case TCommand::Ab:
        return AbMain(argc, argv, ListsOfTheWindow());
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
