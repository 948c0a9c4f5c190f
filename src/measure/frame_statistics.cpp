/*
 * Keeps the smoothed load and paint-rate estimates as running averages weighted by N, and counts
 * frame ticks.
 */
#include "measure/frame_statistics.h"

namespace {
constexpr double kSecondsPerDay = 86400.0;
}

void FrameStatistics::Idle(double now) {
    const double n = AverageCount;
    double period = now - LastIdleTime;
    if (period <= 0)
        period = 1.0; // one day
    // If Busy came halfway between two idles, the sample is 50.
    const double busy = (now - BusyStart) / period;
    const double sample = (1 - (1 - busy)) * 100;
    LoadPercent = ((n - 1) * LoadPercent + sample) / n;
    LastIdleTime = now;
    BusyTicks = 0;
    IdleSeen = true;
}

void FrameStatistics::Busy(double now) {
    BusyStart = now;
    BusyTicks = int32_t(uint32_t(uint64_t(int64_t(AverageCount + 1))));
    IdleSeen = false;
}

void FrameStatistics::SamplePaint(double now) {
    const double n = AverageCount;
    // Days become seconds. Paints 1/60 s apart give a 60 Hz sample, which moves the estimate 1/N
    // of the way.
    double interval = (now - LastPaintTime) * kSecondsPerDay;
    if (interval == 0)
        interval = 1.0; // one second
    PaintRate = ((n - 1) * PaintRate + 1.0 / interval) / n;
}

void FrameStatistics::CountTick() {
    Increment(FrameCount);
    if (BusyTicks > 0) {
        // No idle came within the ticks Busy allowed, so the load is taken as full.
        --BusyTicks;
        if (BusyTicks == 0)
            LoadPercent = 100.0;
    }
}
