// The trace computation per frame, beside the straightforward form with glibc's sinl.
#include "waveform/traces.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

void ComputeWithSinl(TraceState& state, int mode, int width, int height) {
    static constexpr double ratios[] = {3991, 2656, 1991, 1593, 1328, 1138, 996, 795, 724, 664};
    const double ratio = ratios[mode % 10] / 2000.0;
    for (TPoint& p : state.TracePoints) {
        state.PhaseX = double((long double)state.PhaseX + 0.024448191L);
        state.PhaseY = double((long double)state.PhaseY + 0.048696383L);
        const double a = double(sinl(state.PhaseX) * 200.0L + 253.0L);
        const double b = double(sinl(state.PhaseY / ratio) * 100.0L + 203.0L);
        p.x = int32_t(double(width) / 538.0 * a);
        p.y = int32_t(double(height) / 437.0 * b);
    }
}

void ComputeTracesPerFrame(benchmark::State& run) {
    TraceState state;
    for (auto _ : run) {
        ComputeTraces(state, int(run.range(0)), 469, 292);
        benchmark::DoNotOptimize(state.TracePoints.data());
    }
    run.SetItemsProcessed(run.iterations());
}
BENCHMARK(ComputeTracesPerFrame)->Arg(0)->Arg(9)->Unit(benchmark::kMicrosecond);

void SinlTracesPerFrame(benchmark::State& run) {
    TraceState state;
    for (auto _ : run) {
        ComputeWithSinl(state, int(run.range(0)), 469, 292);
        benchmark::DoNotOptimize(state.TracePoints.data());
    }
    run.SetItemsProcessed(run.iterations());
}
BENCHMARK(SinlTracesPerFrame)->Arg(0)->Arg(9)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
