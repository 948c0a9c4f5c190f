#pragma once
// The frame clock as it ran during a measured stretch: the rate its whole-millisecond
// interval gives, the ticks it missed, and the spread of its intervals closed at the
// stretch's ends, so that a stall with no tick after it still shows. Monotonic
// nanoseconds; no display.
#include "figures/results.h"

#include <cstdint>
#include <optional>
#include <span>

// Ticks per second of the interval the clock runs at for an asked rate (300 runs at 333.3).
double RateRun(int rate);

// Whole intervals of intervalNs the stretch held, less the ticks delivered, and never
// below 0: a stretch holds one tick more than its whole intervals or not, by its phase,
// so a clock that missed nothing reads 0 and one that missed a tick may read 0 too. No
// miss is ever reported that did not happen; ticks beyond the expected are not misses.
int64_t MissedTicks(int64_t stretchNs, int64_t intervalNs, int64_t delivered);

// The intervals between the ticks (ms), with the gaps from the stretch's start to its first
// tick and from its last tick to its end where those are longer than nominalNs (each then
// the least the interval around it lasted). Absent when that leaves nothing.
std::optional<Spread> ClosedIntervalSpread(std::span<const int64_t> ticks, int64_t start,
                                           int64_t end, int64_t nominalNs);
