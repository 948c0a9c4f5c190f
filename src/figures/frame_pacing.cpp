/*
 * Turns frame stamps into intervals and intervals into pacing figures. PacingOf sorts the
 * intervals longest first once and derives everything from that one order: the average rate, the
 * lows by share of total time, the percentile rates and stutter. AnimationErrorOf compares tick
 * spacing with shown spacing over successive pairs of frames, and reports the median and 99th
 * percentile of the gaps.
 */
#include "figures/frame_pacing.h"

#include "figures/tick_statistics.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

namespace {

constexpr double kMsPerS = 1000;
constexpr double kNanosecondsPerMs = 1e6;
constexpr double kStutterFactor = 2.5; // times the average frame time
constexpr double kLow1Percent = 1, kLow01Percent = 0.1;

// slowestFirst: the frame times sorted from the longest. The time of the frame at which
// the longest ones, summed from the top, first reach percent of total.
double LowFrameMs(const std::vector<double>& slowestFirst, double total, double percent) {
    // Example: intervals 30, 10, 10 total 50 ms. At 1% the share is 0.5, which the 30 ms frame
    // reaches alone, so the low is 30 ms, about 33 fps.
    const double share = total * percent / 100;
    double sum = 0;
    for (double ms : slowestFirst) {
        sum += ms;
        if (sum >= share)
            return ms;
    }
    // Reached only when rounding leaves the sum just short of the share; the shortest interval is
    // then used. It is never reached on empty input, because PacingOf returns first.
    return slowestFirst.back();
}

} // namespace

std::optional<FramePacing> PacingOf(std::span<const double> intervalsMs) {
    if (intervalsMs.empty())
        return std::nullopt;
    std::vector<double> slowestFirst(intervalsMs.begin(), intervalsMs.end());
    std::sort(slowestFirst.begin(), slowestFirst.end(), std::greater<>());
    const double total = std::accumulate(slowestFirst.begin(), slowestFirst.end(), 0.0);
    // Refuses a zero or NaN total, and any negative interval, since the smallest one sits at the
    // back.
    if (!(total > 0) || slowestFirst.back() < 0)
        return std::nullopt;
    const double averageMs = total / double(slowestFirst.size());
    FramePacing p;
    p.averageFps = kMsPerS / averageMs;
    // A frame that took no time (two reports in one clock step) is as fast as can be.
    const auto fps = [](double ms) { return ms > 0 ? kMsPerS / ms : HUGE_VAL; };
    p.low1Fps = fps(LowFrameMs(slowestFirst, total, kLow1Percent));
    p.low01Fps = fps(LowFrameMs(slowestFirst, total, kLow01Percent));
    // Longest times give the lowest rates, so this list comes out ascending with no second sort.
    std::vector<double> rates; // slowest first, so ascending
    rates.reserve(slowestFirst.size());
    for (double ms : slowestFirst)
        rates.push_back(fps(ms));
    p.percentile1Fps = Percentile(rates, kLow1Percent);
    p.percentile01Fps = Percentile(rates, kLow01Percent);
    int stutters = 0;
    double stutterMs = 0;
    // Stops at the first frame not over 2.5 times the average; with a 10 ms average only frames
    // over 25 ms count.
    for (double ms : slowestFirst) {
        if (ms <= kStutterFactor * averageMs)
            break;
        ++stutters;
        stutterMs += ms;
    }
    p.stutterFramesPercent = 100.0 * stutters / double(slowestFirst.size());
    p.stutterTimePercent = 100.0 * stutterMs / total;
    return p;
}

std::vector<double> IntervalsMs(std::span<const int64_t> at) {
    std::vector<double> intervals;
    for (size_t i = 1; i < at.size(); ++i)
        intervals.push_back(double(at[i] - at[i - 1]) / kNanosecondsPerMs);
    return intervals;
}

std::optional<AnimationError> AnimationErrorOf(std::span<const ShownFrame> frames) {
    std::vector<double> errors;
    for (size_t i = 1; i < frames.size(); ++i) {
        const ShownFrame &before = frames[i - 1], &now = frames[i];
        if (before.tick == 0 || now.tick == 0)
            continue;
        // Example: ticks 16.7 ms apart shown 33.4 ms apart give an error of 16.7 ms. A frame with
        // tick 0 skips both pairs it belongs to.
        const int64_t error = (now.tick - before.tick) - (now.shown - before.shown);
        errors.push_back(std::fabs(double(error)) / kNanosecondsPerMs);
    }
    if (errors.empty())
        return std::nullopt;
    std::sort(errors.begin(), errors.end());
    // Sorted ascending before Percentile, like the rates above.
    return AnimationError{Percentile(errors, 50), Percentile(errors, 99)};
}
