#pragma once
// How evenly frames came, from the times between them, as frame-timing tools report it:
// the average rate, the lows (the rate of the slowest frames), and stutter; and how unevenly
// the screen moved although the ticks were even (animation error). Times in ms. No display,
// no toolkit.
#include "figures/results.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// intervalsMs: the time each frame stayed before the next, in order. Absent when empty
// or when no time passed.
std::optional<FramePacing> PacingOf(std::span<const double> intervalsMs);

// The times between successive stamps (monotonic nanoseconds), in ms.
std::vector<double> IntervalsMs(std::span<const int64_t> at);

// One frame that reached the screen: its tick and when it was first shown, in monotonic
// nanoseconds; tick 0 for a frame rendered outside a tick.
struct ShownFrame {
    int64_t tick, shown;
};
// Over each two successive frames shown, both with ticks: the tick delta minus the shown
// delta, absolute, in ms. Absent below one such pair.
std::optional<AnimationError> AnimationErrorOf(std::span<const ShownFrame> frames);
