// What measuring costs: the same sweep cell run with the sweep's watching on (the X
// server's damage reports read on a thread of their own, every tick time-stamped) and
// off, alternately, on the same window. Prints the CPU per frame of each run, for the
// window's thread and for the X server (which sends the watch a report per drawing), and
// the ratios of the medians.
//   sweep_overhead [SECONDS PER RUN] [RUNS EACH]   (display from DISPLAY)
// CPU times on a shared machine spread by some 20 % from run to run; instructions do not.
// For them, one cell under callgrind (bench/sweep_instructions.sh runs it so):
//   sweep_overhead --instructions MODE RATE SECONDS on|off
// zeroes the counts of every thread as the measured stretch starts and dumps them as it
// ends, through callgrind_control, its own and the X server's (when that runs under
// callgrind too), then prints the frames of that stretch.
#include "app/tamrix_main.h"
#include "observers/process_cpu.h"
#include "platform/application.h"
#include "sweep/sweep_driver.h"
#include "ui/playground.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

SweepOptions OneCell(const char* mode, int rate, double seconds, double warmup) {
    SweepOptions options;
    options.modes = {mode};
    options.rates = {rate};
    options.displayModes = {"Unity"};
    options.policy = "Slow";
    options.seconds = seconds;
    options.warmup = warmup;
    return options;
}

// One cell, run by the sweep's driver from the window's own loop.
CellResult RunCell(const SweepOptions& options, TWatching watching,
                   std::function<void(SweepDriver::TStretch)> stretch = nullptr) {
    SweepDriver driver(*Playground, options, watching, PeerProcess(DisplayConnection()), nullptr);
    driver.SetStretchObserver(std::move(stretch));
    bool finished = false;
    driver.Start(SweepDriver::TProgressBeat::CellStarts, [&] { finished = true; });
    while (!finished)
        Application->RunPass();
    return driver.Results().at(0);
}

void CompareCpu(double seconds, int runs) {
    std::printf("mode            | watching | CPU per frame of the window's thread, each run | "
                "median | X server, median\n");
    for (const char* mode : {"Client Forced", "Server Request"}) {
        const SweepOptions options = OneCell(mode, 1000, seconds, 1);
        std::vector<double> on, off, serverOn, serverOff;
        for (int run = 0; run < runs; ++run) {
            for (const TWatching watching : {TWatching::Off, TWatching::On}) {
                const CellResult cell = RunCell(options, watching);
                const bool watched = watching == TWatching::On;
                (watched ? on : off).push_back(cell.cpuProgramUs.value_or(0));
                (watched ? serverOn : serverOff).push_back(cell.cpuXServerUs.value_or(0));
            }
        }
        for (const bool watched : {false, true}) {
            const auto& list = watched ? on : off;
            std::printf("%-15s | %-8s |", mode, watched ? "on" : "off");
            for (double v : list)
                std::printf(" %7.2f", v);
            std::printf(" | %7.2f µs | %7.2f µs\n", Median(list),
                        Median(watched ? serverOn : serverOff));
        }
        std::printf("%-15s | ratio on/off of the medians: window %.3f, X server %.3f\n", mode,
                    Median(on) / Median(off), Median(serverOn) / Median(serverOff));
    }
}

// Runs callgrind_control on a process; it finds nothing to control when the process is
// not under callgrind. A client request would reach only the calling thread's counts.
void ControlCallgrind(const std::string& action, std::optional<pid_t> process) {
    if (process && std::system(("callgrind_control " + action + " " + std::to_string(*process) +
                                " >/dev/null 2>&1")
                                   .c_str()) != 0)
        std::fprintf(stderr, "sweep_overhead: callgrind_control %s %d failed\n", action.c_str(),
                     int(*process));
}

void CountInstructions(const char* mode, int rate, double seconds, TWatching watching) {
    const CellResult cell =
        RunCell(OneCell(mode, rate, seconds, 2), watching, [](SweepDriver::TStretch stretch) {
            const auto server = PeerProcess(DisplayConnection());
            if (stretch == SweepDriver::TStretch::Starts) {
                ControlCallgrind("--zero", server);
                ControlCallgrind("--zero", getpid());
            } else {
                ControlCallgrind("--dump=measured", getpid());
                ControlCallgrind("--dump=measured", server);
            }
        });
    std::printf("frames %.0f\n", cell.framesPerS * cell.seconds);
}

} // namespace

int main(int argc, char** argv) {
    try {
        InitializePlatform(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sweep_overhead: %s\n", e.what());
        return 1;
    }
    const bool instructions = argc == 6 && std::strcmp(argv[1], "--instructions") == 0;
    BuildWindow();
    Playground->Show();
    if (instructions)
        CountInstructions(argv[2], std::atoi(argv[3]), std::atof(argv[4]),
                          std::strcmp(argv[5], "on") == 0 ? TWatching::On : TWatching::Off);
    else
        CompareCpu(argc > 1 ? std::atof(argv[1]) : 5, argc > 2 ? std::atoi(argv[2]) : 3);
    FinalizePlatform();
    return 0;
}
