#pragma once
// Frame statistics: four wrapping event counters and two smoothed estimates, the paint
// rate (Hz, over paint-box paints) and the load (percent busy between two idle
// notifications). Both estimates move 1/N of the way to each sample, N being the selected
// frame rate. Times are time stamps in days, passed in by the caller. No GUI, no clock.
#include <cstdint>

struct FrameStatistics {
    double LastPaintTime = 0; // days
    double PaintRate = 0;     // Hz
    double AverageCount = 0;  // N; 1 from FormCreate on
    int32_t FrameCount = 0;
    int32_t PaintCount = 0;
    int32_t FormPaintCount = 0;
    int32_t MoveCount = 0;
    double LastIdleTime = 0; // days
    double BusyStart = 0;    // days
    double LoadPercent = 0;
    int32_t BusyTicks = 0; // frame ticks left before the load is forced to 100
    bool IdleSeen = false; // went idle since the last tick, paint or idle-end

    void Create() { AverageCount = 1.0; }
    void Idle(double now);
    void Busy(double now);

    // A paint of the paint box: PaintCount + 1 comes first, then (after the copy)
    // SamplePaint, then (after the read-outs) EndPaint.
    void CountPaint() { Increment(PaintCount); }
    void SamplePaint(double now);
    void EndPaint(double now) {
        LastPaintTime = now;
        IdleSeen = false;
    }

    // A frame tick, after its render-and-refresh step; EndTick at its very end.
    void CountTick();
    void EndTick() { IdleSeen = false; }

    // A positive frame rate (1 ≤ rate): seeds the rate estimate and sets N.
    void SelectRate(int32_t rate) {
        PaintRate = rate;
        AverageCount = rate;
    }

    void CountMove() { Increment(MoveCount); }
    void CountFormPaint() { Increment(FormPaintCount); }

    // Two's-complement wrap past 2147483647, without undefined behaviour.
    static void Increment(int32_t& counter) { counter = int32_t(uint32_t(counter) + 1u); }
};

// Interval of the frame clock for a positive rate: 1000 div rate milliseconds.
constexpr uint32_t FrameInterval(int32_t rate) { return uint32_t(1000 / rate); }
