#pragma once
// Arithmetic over time stamps (monotonic nanoseconds): the spread of the intervals between
// ticks, late ticks, and the latency from a frame's tick to the copy the X server drew.
#include "sweep/results.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The value at or below which p percent of the sorted values lie (nearest rank).
double Percentile(std::span<const double> sorted, double p);

// Intervals between successive ticks, in ms; absent below two ticks.
std::optional<Spread> IntervalSpread(std::span<const int64_t> ticks);
// Ticks that came more than 1.5 nominal intervals after the tick before.
int LateTicks(std::span<const int64_t> ticks, int64_t nominalNs);
// For each drawn copy, the time since the latest tick at or before it, in ms, sorted.
// Copies before the first tick have no frame of this stretch and are left out.
std::vector<double> Latencies(std::span<const int64_t> ticks, std::span<const int64_t> drawn);
