#pragma once
// Arithmetic over time stamps (monotonic nanoseconds): the spread of the intervals between
// ticks and late ticks. (The latency by frame identity is in sweep/frame_identity.h.)
#include "figures/results.h"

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
