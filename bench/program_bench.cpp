// The whole program's window, built from its description as the program builds it and
// driven through real X input (the rate pasted into its list, the update mode picked with
// the arrow keys), run at 1000 frames per second in each update mode: frames and paints
// per second, CPU per frame of the program and of the X server, peak memory. Then a soak
// run in "Client Forced" and "Server Request" that watches the resident memory and holds
// the counted frames against the ticks the frame clock delivered.
//   program_bench [SECONDS PER MODE] [SOAK SECONDS]
#include "frame_cost.h"
#include "platform/application.h"
#include "support/gui_test.h"
#include "ui/playground.h"

#include <X11/keysym.h>

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long PeakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void RunSeconds(double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end)
        Application->RunPass();
}

// Picks an update mode as a user does with the keyboard: arrow keys in the list's field.
void PickUpdateMode(TPlayground& w, int mode) {
    FocusWidget(w.UpdateMode->EntryWidget());
    while (w.UpdateMode->ItemIndex() != mode) {
        PressKey(w.UpdateMode->ItemIndex() < mode ? XK_Down : XK_Up);
        Settle();
    }
}

} // namespace

int main(int argc, char** argv) {
    try {
        InitializePlatform(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "program_bench: %s\n", e.what());
        return 1;
    }
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    const double soak = argc > 2 ? std::atof(argv[2]) : 60;
    Application->Initialize();
    RequireDerivedFormResource = true;
    Application->Title = "Tamrix Display";
    Application->CreateForm(Playground);
    TPlayground& w = *Playground;
    w.Show();
    RunSeconds(0.5);
    PasteText(w.FrameRateSelector->EntryWidget(), "1000");
    RunSeconds(0.1);
    if (w.Timer->Interval() != 1) {
        std::fprintf(stderr, "program_bench: the rate did not reach the frame clock\n");
        return 1;
    }

    const char* modes[] = {"Server Request", "Server Update", "Client Update", "Client Forced",
                           "No Refresh"};
    std::printf("%-15s | %9s | %9s | %12s | %12s | %9s\n", "update mode", "frames/s", "paints/s",
                "program/frame", "server/frame", "peak RSS");
    for (int mode = 0; mode < 5; ++mode) {
        PickUpdateMode(w, mode);
        RunSeconds(0.5);
        const FrameStatistics& s = w.Statistics();
        const int frames = s.FrameCount, paints = s.PaintCount;
        const double cpu = ClientCpuSeconds(), server = ServerCpuSeconds();
        RunSeconds(seconds);
        const int f = s.FrameCount - frames, p = s.PaintCount - paints;
        std::printf("%-15s | %9.1f | %9.1f | %9.1f µs | %9.1f µs | %6ld MiB\n", modes[mode],
                    f / seconds, p / seconds, f ? (ClientCpuSeconds() - cpu) / f * 1e6 : 0.0,
                    f ? (ServerCpuSeconds() - server) / f * 1e6 : 0.0, PeakKiB() / 1024);
    }

    if (soak > 0) {
        std::printf("\nsoak at 1000 frames per second, %.0f s each:\n", soak);
        for (int mode : {3, 0}) {
            PickUpdateMode(w, mode);
            RunSeconds(10); // warm-up
            const long before = ResidentKiB();
            const int frames = w.Statistics().FrameCount;
            const uint64_t ticks = w.Timer->TicksDelivered();
            RunSeconds(soak);
            const long after = ResidentKiB();
            std::printf("%-15s | %d frames counted, %llu ticks delivered | RSS %ld -> %ld KiB "
                        "(%+ld KiB) | error reports %d\n",
                        modes[mode], w.Statistics().FrameCount - frames,
                        static_cast<unsigned long long>(w.Timer->TicksDelivered() - ticks), before,
                        after, after - before, Application->ReportsShown());
        }
    }
    FinalizePlatform();
    return 0;
}
