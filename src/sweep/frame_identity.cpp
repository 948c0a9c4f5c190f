/*
 * Turns paired copies and presents into sorted latencies, in milliseconds, from each frame's tick
 * to its whole-frame copy.
 */
#include "sweep/frame_identity.h"

#include <algorithm>

namespace {
constexpr double kNanosecondsPerMs = 1e6;
}

std::vector<double> IdentityLatencies(std::span<const int64_t> copies,
                                      std::span<const PresentRecord> presents,
                                      const FrameTicks& ticks, int64_t from, int64_t to) {
    std::vector<double> latencies;
    // The n-th copy is paired with the n-th present, and extras on the longer side are dropped.
    const size_t matched = std::min(copies.size(), presents.size());
    latencies.reserve(matched);
    for (size_t n = 0; n < matched; ++n) {
        if (copies[n] < from || copies[n] >= to)
            continue;
        // Skips copies outside [from, to) and copies whose frame has no recorded tick. Example: a
        // copy at 20,500,000 ns of a frame ticked at 4,000,000 ns gives 16.5 ms.
        if (const auto tick = ticks.Of(presents[n].frame))
            latencies.push_back(double(copies[n] - *tick) / kNanosecondsPerMs);
    }
    std::sort(latencies.begin(), latencies.end());
    return latencies;
}
