// RenderFrame + PresentFrame onto a shown paint box, under a real X server. Each frame
// ends with a round trip, so the wall time includes the server's drawing; the CPU time
// is the client's alone. The third argument: 1 draws the sweep's frame marker into each
// frame (as tamrix-sweep does), 0 draws none (as the window program does).
#include "figures/frame_marker.h"
#include "platform/application.h"
#include "platform/extctrls.h"
#include "platform/forms.h"
#include "sweep/marker_painter.h"
#include "waveform/renderer.h"

#include <benchmark/benchmark.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <memory>

namespace {

class TBenchForm : public TForm {
public:
    explicit TBenchForm(TComponent* owner) : TForm(owner) {}
    std::string_view ClassName() const override { return "TBenchForm"; }
};

TPaintBox* g_box = nullptr;

void ShowPaintBox(TBenchForm& form, int width, int height) {
    form.SetBounds(0, 0, width + 4, height + 4);
    static TPanel* panel = nullptr;
    if (!panel) {
        panel = &form.CreateComponent<TPanel>();
        panel->SetParent(&form);
        g_box = &form.CreateComponent<TPaintBox>();
        g_box->SetParent(panel);
        g_box->OnPaint = [](TObject*) { PresentFrame(*g_box); };
    }
    panel->SetBounds(0, 0, width + 4, height + 4);
    g_box->SetBounds(2, 2, width, height);
    panel->Loaded();
    g_box->Loaded();
    form.Show();
    gtk_window_resize(GTK_WINDOW(form.Widget()), width + 4, height + 4);
    for (int i = 0; i < 200 && (g_box->Width() != width || g_box->Height() != height); ++i)
        gtk_main_iteration_do(FALSE), g_usleep(1000);
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

std::unique_ptr<TBenchForm> g_form;

void MarkEachFrame(void*, TFrameEvent event) noexcept {
    static uint64_t frame = 0;
    if (event != TFrameEvent::Rendered)
        return;
    if (const auto place = BottomMarker(FrameWidth, FrameHeight))
        PaintMarker(FrameBitmap->Canvas(), *place, ++frame);
}

void RenderAndPresent(benchmark::State& run) {
    const int width = int(run.range(0)), height = int(run.range(1));
    ShowPaintBox(*g_form, width, height);
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    RenderFrame(*g_box, 0);
    const bool marked = run.range(2) != 0;
    SetFrameObserver(marked ? MarkEachFrame : nullptr, nullptr);
    for (auto _ : run) {
        RenderFrame(*g_box, -1);
        PresentFrame(*g_box);
        XSync(display, False);
    }
    SetFrameObserver(nullptr, nullptr);
    run.SetItemsProcessed(run.iterations());
    run.SetLabel(std::to_string(FrameWidth) + "x" + std::to_string(FrameHeight) +
                 (marked ? " marked" : ""));
}
BENCHMARK(RenderAndPresent)
    ->Args({469, 292, 0})
    ->Args({469, 292, 1})
    ->Args({538, 437, 0})
    ->Args({538, 437, 1})
    ->Args({1900, 1000, 0})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The marker alone into the frame, each followed by a round trip (argument 1), beside the
// round trip alone (0): what the marker adds to a frame, the server's drawing included.
void MarkerAlone(benchmark::State& run) {
    ShowPaintBox(*g_form, 469, 292);
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    RenderFrame(*g_box, 0);
    const bool marked = run.range(0) != 0;
    for (auto _ : run) {
        if (marked)
            MarkEachFrame(nullptr, TFrameEvent::Rendered);
        XSync(display, False);
    }
    run.SetItemsProcessed(run.iterations());
    run.SetLabel(marked ? "marker + round trip" : "round trip");
}
BENCHMARK(MarkerAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    try {
        InitializePlatform(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "frame_bench: %s\n", e.what());
        return 1;
    }
    g_form = std::make_unique<TBenchForm>(Application);
    g_form->Load();
    benchmark::RunSpecifiedBenchmarks();
    g_form.reset();
    FinalizePlatform();
    return 0;
}
