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
#include "sweep/servers.h"
#include "sweep/sweep_driver.h"
#include "sweep/whole_file.h"
#include "ui/playground.h"

#include <glib-unix.h>
#include <glib.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <unistd.h>

namespace {

const char* const kVersion = "1.0.0";

// What the ways out of a run (its end, a signal, the lost display) need.
struct Run {
    SweepOptions options;
    SweepReport report;
    const SweepDriver* driver = nullptr;
    PrivateXvfb* xvfb = nullptr;
    bool interrupted = false;
};
Run* g_run = nullptr;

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

// Writes the table and every file asked for; false when a file could not be written.
bool WriteOutputs(Run& run) {
    SweepReport& report = run.report;
    std::vector<std::vector<double>> intervals;
    if (run.driver) {
        report.cells = run.driver->Results();
        intervals = run.driver->Intervals();
    }
    std::fputs(ReportTable(report).c_str(), stdout);
    std::fflush(stdout);
    bool written = true;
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
    return written;
}

// The X connection is gone mid-sweep: keep what was measured and end.
void OnConnectionLost() noexcept {
    static std::atomic_flag once = ATOMIC_FLAG_INIT;
    if (once.test_and_set()) {
        while (true)
            pause(); // the first thread to lose it writes and ends the program
    }
    if (g_run) {
        try {
            g_run->report.complete = false;
            WriteOutputs(*g_run);
        } catch (...) {
        }
        if (g_run->xvfb)
            g_run->xvfb->Stop();
    }
    std::_Exit(kSweepLostDisplay);
}

gboolean OnSignal(gpointer) {
    if (g_run)
        g_run->interrupted = true;
    Application->Terminate();
    return G_SOURCE_CONTINUE;
}

std::string Clock(double seconds) {
    const long whole = long(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

int Compare(int argc, char** argv) {
    try {
        const CompareOptions options = ParseCompareOptions(argc, argv);
        const SweepReport older = ReadReport(options.older);
        const SweepReport newer = ReadReport(options.newer);
        const Comparison comparison = CompareReports(older, newer, options.threshold);
        std::fputs(ComparisonTable(comparison, older, newer).c_str(), stdout);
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
        std::fputs(ServersTable(servers).c_str(), stdout);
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
    try {
        run.options = ParseSweepOptions(argc, argv, ListsOfTheWindow());
        for (const std::string* path : {&run.options.json, &run.options.csv, &run.options.plot})
            if (!path->empty())
                CheckWritable(*path);
    } catch (const std::exception& e) {
        Say(e.what());
        return kSweepUsage;
    }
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
    g_run = &run;
    SetConnectionLostAction(OnConnectionLost);
    g_unix_signal_add(SIGINT, OnSignal, nullptr);
    g_unix_signal_add(SIGTERM, OnSignal, nullptr);

    run.report.version = kVersion;
    run.report.started = UtcNow();
    run.report.policy = run.options.policy;
    run.report.machine = DescribeMachine(DisplayName(), ToolkitVersion());
    int status = kSweepDone;
    try {
        BuildWindow();
        // Unattended: an error of the window's goes to standard error, not into a box
        // that would hold the sweep until someone answers it.
        Application->SetErrorReport(TApplication::TErrorReport::Console);
        Playground->Show();
        const bool terminal = isatty(STDERR_FILENO);
        SweepDriver driver(*Playground, run.options, TWatching::On, PeerProcess(DisplayConnection()),
                           [terminal](size_t k, size_t n, const CellPlan& cell, double left) {
                               const std::string line =
                                   "cell " + std::to_string(k) + " of " + std::to_string(n) + ": " +
                                   cell.updateMode + ", " + std::to_string(cell.rate) + "/s, " +
                                   cell.displayMode + "; " + Clock(left) + " left";
                               if (terminal)
                                   std::fprintf(stderr, "\r\033[K%s", line.c_str());
                               else
                                   std::fprintf(stderr, "%s\n", line.c_str());
                           });
        run.driver = &driver;
        driver.Start(terminal ? SweepDriver::TProgressBeat::EverySecond
                              : SweepDriver::TProgressBeat::CellStarts,
                     [] { Application->Terminate(); });
        Application->Run();
        if (terminal)
            std::fputs("\r\033[K", stderr);
        run.report.complete = driver.Complete();
        if (!run.report.complete && !run.interrupted)
            Say("the window was closed before the sweep was done");
        if (!WriteOutputs(run))
            status = kSweepOutputFailed;
        else if (!run.report.complete)
            status = kSweepInterrupted;
        run.driver = nullptr;
    } catch (const std::exception& e) {
        Say(e.what());
        status = kSweepOutputFailed;
    }
    SetConnectionLostAction(nullptr);
    g_run = nullptr;
    FinalizePlatform();
    Playground = nullptr;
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
    return Sweep(argc, argv);
}
