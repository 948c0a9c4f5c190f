// The frame clock at the rates of the list, with a real frame rendered and presented on
// every tick, beside a plain GLib timeout re-armed after each handler. Prints ticks per
// second and the median and 99th percentile of the interval.
#include "platform/application.h"
#include "platform/extctrls.h"
#include "platform/forms.h"
#include "platform/timer.h"
#include "waveform/renderer.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class TBenchForm : public TForm {
public:
    explicit TBenchForm(TComponent* owner) : TForm(owner) {}
    std::string_view ClassName() const override { return "TBenchForm"; }
};

TPaintBox* g_box = nullptr;
// Time of each tick, appended by Frame and cleared before each run, so one run's ticks are
// summarised at a time.
std::vector<Clock::time_point> g_ticks;

// The time is taken before rendering, so intervals measure how ticks are spaced, not how long a
// frame takes; gdk_flush pushes each frame's requests to the server within its own tick.
void Frame() {
    g_ticks.push_back(Clock::now());
    RenderFrame(*g_box, -1);
    PresentFrame(*g_box);
    gdk_flush();
}

gboolean PlainTick(gpointer) {
    Frame();
    return G_SOURCE_CONTINUE;
}

struct Result {
    double perSecond, medianMs, p99Ms;
};

// perSecond counts ticks, not intervals. For 300 intervals the median is element 150 and the 99th
// percentile is element min(299, 297) = 297; with fewer than two ticks every figure is zero.
Result Summarise(double seconds) {
    std::vector<double> intervals;
    for (size_t i = 1; i < g_ticks.size(); ++i)
        intervals.push_back(std::chrono::duration<double, std::milli>(g_ticks[i] - g_ticks[i - 1]).count());
    std::sort(intervals.begin(), intervals.end());
    if (intervals.empty())
        return {0, 0, 0};
    return {double(g_ticks.size()) / seconds, intervals[intervals.size() / 2],
            intervals[std::min(intervals.size() - 1, intervals.size() * 99 / 100)]};
}

gboolean Wake(gpointer) { return G_SOURCE_CONTINUE; }

void RunLoop(double seconds) {
    // A slow wake-up, so that a pass never waits past the end when no clock runs.
    const guint wake = g_timeout_add(100, Wake, nullptr);
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end)
        Application->RunPass();
    g_source_remove(wake);
}

} // namespace

int main(int argc, char** argv) {
    try {
        InitializePlatform(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "clock_bench: %s\n", e.what());
        return 1;
    }
    auto form = std::make_unique<TBenchForm>(Application);
    form->Load();
    form->SetBounds(0, 0, 473, 296);
    auto& panel = form->CreateComponent<TPanel>();
    panel.SetParent(form.get());
    panel.SetBounds(0, 0, 473, 296);
    g_box = &form->CreateComponent<TPaintBox>();
    g_box->SetParent(&panel);
    g_box->SetBounds(2, 2, 469, 292);
    panel.Loaded();
    g_box->Loaded();
    form->Show();
    // Lets the window show before any frame is timed.
    RunLoop(0.3);
    RenderFrame(*g_box, 0);

    constexpr double kSeconds = 3.0;
    std::printf("%-6s | %-34s | %-34s\n", "rate", "frame clock (ticks/s, median, p99)",
                "plain g_timeout_add (ticks/s, median, p99)");
    for (int rate : {1000, 500, 200, 100, 50}) {
        // Whole milliseconds: 1, 2, 5, 10 and 20 for the five rates, each dividing 1000 exactly.
        const uint32_t interval = uint32_t(1000 / rate);
        g_ticks.clear();
        // Twice the expected ticks, e.g. 6000 at 1000 per second, so pushing a tick normally does
        // not reallocate mid-run.
        g_ticks.reserve(size_t(rate * kSeconds * 2));
        {
            TTimer clock(nullptr);
            clock.SetInterval(interval);
            clock.SetOnTimer([](TObject*) { Frame(); });
            clock.Loaded();
            RunLoop(kSeconds);
        }
        const Result ours = Summarise(kSeconds);
        g_ticks.clear();
        // Same interval as the frame clock; PlainTick returns G_SOURCE_CONTINUE, so GLib re-arms
        // it after each handler until it is removed.
        const guint plain = g_timeout_add(interval, PlainTick, nullptr);
        RunLoop(kSeconds);
        g_source_remove(plain);
        const Result baseline = Summarise(kSeconds);
        std::printf("%-6d | %8.1f %8.3f ms %8.3f ms      | %8.1f %8.3f ms %8.3f ms\n", rate,
                    ours.perSecond, ours.medianMs, ours.p99Ms, baseline.perSecond,
                    baseline.medianMs, baseline.p99Ms);
    }
    // The form and its paint box go before the platform is finalised.
    form.reset();
    FinalizePlatform();
    return 0;
}
