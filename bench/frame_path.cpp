// The program's frame path measured the way xlib_floor measures the floor: RenderFrame
// and PresentFrame onto a shown paint box with a round trip per frame, client CPU without
// the trace computation (measured alone and subtracted), and the X server's CPU.
//   frame_path WIDTH HEIGHT FRAMES
#include "frame_cost.h"
#include "platform/application.h"
#include "platform/extctrls.h"
#include "platform/forms.h"
#include "waveform/renderer.h"
#include "waveform/traces.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <memory>

namespace {
class TBenchForm : public TForm {
public:
    explicit TBenchForm(TComponent* owner) : TForm(owner) {}
    std::string_view ClassName() const override { return "TBenchForm"; }
};
} // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    const int w = std::atoi(argv[1]), h = std::atoi(argv[2]), frames = std::atoi(argv[3]);
    try {
        InitializePlatform(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "frame_path: %s\n", e.what());
        return 1;
    }
    {
        auto form = std::make_unique<TBenchForm>(Application);
        form->Load();
        form->SetBounds(0, 0, w + 4, h + 4);
        auto& panel = form->CreateComponent<TPanel>();
        panel.SetParent(form.get());
        panel.SetBounds(0, 0, w + 4, h + 4);
        auto& box = form->CreateComponent<TPaintBox>();
        box.SetParent(&panel);
        box.SetBounds(2, 2, w, h);
        panel.Loaded();
        box.Loaded();
        form->Show();
        for (int i = 0; i < 500 && !(box.Width() == w && gtk_widget_is_drawable(box.Widget())); ++i) {
            while (gtk_events_pending())
                gtk_main_iteration_do(FALSE);
            g_usleep(1000);
        }
        Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
        RenderFrame(box, 0);
        PresentFrame(box);
        XSync(display, False);

        TraceState alone;
        double traces = ClientCpuSeconds();
        for (int i = 0; i < frames; ++i)
            ComputeTraces(alone, 0, w, h);
        traces = ClientCpuSeconds() - traces;

        const double client = ClientCpuSeconds(), server = ServerCpuSeconds();
        for (int i = 0; i < frames; ++i) {
            RenderFrame(box, -1);
            PresentFrame(box);
            XSync(display, False);
        }
        PrintCost("RenderFrame + PresentFrame", w, h, ClientCpuSeconds() - client - traces,
                  ServerCpuSeconds() - server, frames);
    }
    FinalizePlatform();
    return 0;
}
