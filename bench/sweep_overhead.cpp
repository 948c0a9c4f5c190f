// What measuring costs: the same sweep cell run with the sweep's watching on (the X
// server's damage reports read on a thread of their own, every tick time-stamped) and
// off, alternately, on the same window. Prints the window thread's CPU per frame of
// each run and the ratio of the medians.
//   sweep_overhead [SECONDS PER RUN] [RUNS EACH]   (display from DISPLAY)
#include "app/tamrix_main.h"
#include "platform/application.h"
#include "sweep/sweep_driver.h"
#include "ui/playground.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One cell, run by the sweep's driver from the window's own loop.
CellResult RunCell(SweepOptions options, TWatching watching) {
    SweepDriver driver(*Playground, options, watching, std::nullopt, nullptr);
    bool finished = false;
    driver.Start(SweepDriver::TProgressBeat::CellStarts, [&] { finished = true; });
    while (!finished)
        Application->RunPass();
    return driver.Results().at(0);
}

} // namespace

int main(int argc, char** argv) {
    try {
        InitializePlatform(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sweep_overhead: %s\n", e.what());
        return 1;
    }
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    BuildWindow();
    Playground->Show();
    std::printf("mode            | watching | CPU per frame of the window's thread, each run | median\n");
    for (const char* mode : {"Client Forced", "Server Request"}) {
        SweepOptions options;
        options.modes = {mode};
        options.rates = {1000};
        options.figures = {"Unity"};
        options.policy = "Slow";
        options.seconds = seconds;
        options.warmup = 1;
        std::vector<double> on, off;
        for (int run = 0; run < runs; ++run) {
            off.push_back(*RunCell(options, TWatching::Off).cpuProgramUs);
            on.push_back(*RunCell(options, TWatching::On).cpuProgramUs);
        }
        for (auto* list : {&off, &on}) {
            std::printf("%-15s | %-8s |", mode, list == &on ? "on" : "off");
            for (double v : *list)
                std::printf(" %7.2f µs", v);
            std::printf(" | %7.2f µs\n", Median(*list));
        }
        std::printf("%-15s | ratio on/off of the medians: %.3f\n", mode, Median(on) / Median(off));
    }
    FinalizePlatform();
    return 0;
}
