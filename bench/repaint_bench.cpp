// The toolkit's repaints of the window's paint box, without the frame clock: the paint
// box's area alone, as "Server Request" asks for it, and the whole panel, as "Server
// Update" does. Each repaints the latest frame REPAINTS times, in three rounds: the
// program's and the X server's CPU per repaint, and the X requests per repaint.
//   repaint_bench [REPAINTS]   (default 20000)
#include "frame_cost.h"
#include "platform/application.h"
#include "platform/extctrls.h"
#include "platform/timer.h"
#include "ui/playground.h"
#include "waveform/renderer.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kRounds = 3;

void RunSeconds(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
        Application->RunPass();
}

unsigned long RequestsIssued() {
    return XNextRequest(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()));
}

struct Way {
    const char* name;
    void (*repaint)(TPlayground&);
};

void RepaintBox(TPlayground& w) {
    w.Waveform->Invalidate();
    gdk_window_process_updates(w.WavePanel->Widget()->window, TRUE);
}

void RepaintPanel(TPlayground& w) {
    w.Waveform->Update();
}

} // namespace

int main(int argc, char** argv) {
    try {
        InitializePlatform(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "repaint_bench: %s\n", e.what());
        return 1;
    }
    const int repaints = argc > 1 ? std::atoi(argv[1]) : 20000;
    Application->Initialize();
    RequireDerivedFormResource = true;
    Application->Title = "Tamrix Display";
    Application->CreateForm(Playground);
    TPlayground& w = *Playground;
    w.Show();
    RunSeconds(0.5);
    // Nothing else draws while the repaints are counted.
    w.Timer->SetEnabled(false);
    w.DisplayClock->SetEnabled(false);
    RunSeconds(0.1);

    const Way ways[] = {{"paint box alone (Server Request)", RepaintBox},
                        {"whole panel (Server Update)", RepaintPanel}};
    std::printf("%-34s %5s %14s %14s %10s\n", "repaint", "round", "program/repaint",
                "server/repaint", "requests");
    for (int round = 1; round <= kRounds; ++round)
        for (const Way& way : ways) {
            gdk_flush();
            const int paints = w.Statistics().PaintCount;
            const unsigned long requests = RequestsIssued();
            const double client = ClientCpuSeconds(), server = ServerCpuSeconds();
            for (int i = 0; i < repaints; ++i)
                way.repaint(w);
            gdk_flush(); // the server has drawn all of them
            const int painted = w.Statistics().PaintCount - paints;
            if (painted != repaints) {
                std::fprintf(stderr, "repaint_bench: %d paints for %d repaints\n", painted,
                             repaints);
                return 1;
            }
            std::printf("%-34s %5d %11.1f µs %11.1f µs %10.1f\n", way.name, round,
                        (ClientCpuSeconds() - client) / repaints * 1e6,
                        (ServerCpuSeconds() - server) / repaints * 1e6,
                        double(RequestsIssued() - requests) / repaints);
        }
    FinalizePlatform();
    return 0;
}
