// The trace computation per frame, beside the straightforward form with glibc's sinl.
#include "waveform/traces.h"

#include <benchmark/benchmark.h>

namespace {

// Each iteration computes one frame's traces into the same TraceState, so any buffers it keeps are
// reused from frame to frame.
void ComputeTracesPerFrame(benchmark::State& run) {
    TraceState state;
    for (auto _ : run) {
        // range(0) is 0 or 9, from the registration below; 469 and 292 take the width and height
        // places, as in xlib_floor's call.
        ComputeTraces(state, int(run.range(0)), 469, 292);
        // DoNotOptimize on the points' buffer keeps the computation from being dropped as unused.
        benchmark::DoNotOptimize(state.TracePoints.data());
    }
    // One item per frame, so items per second reads as frames per second.
    run.SetItemsProcessed(run.iterations());
}
BENCHMARK(ComputeTracesPerFrame)->Arg(0)->Arg(9)->Unit(benchmark::kMicrosecond);

void SinlTracesPerFrame(benchmark::State& run) {
    TraceState state;
    for (auto _ : run) {
        ComputeTracesWithSinl(state, int(run.range(0)), 469, 292);
        benchmark::DoNotOptimize(state.TracePoints.data());
    }
    run.SetItemsProcessed(run.iterations());
}
BENCHMARK(SinlTracesPerFrame)->Arg(0)->Arg(9)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
