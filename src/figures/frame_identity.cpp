#include "figures/frame_identity.h"

#include <algorithm>

namespace {
constexpr double kNanosecondsPerMs = 1e6;
}

std::vector<double> IdentityLatencies(std::span<const int64_t> copies,
                                      std::span<const PresentRecord> presents,
                                      const FrameTicks& ticks, int64_t from, int64_t to) {
    std::vector<double> latencies;
    latencies.reserve(std::min(copies.size(), presents.size()));
    size_t next = 0; // the present the next copy copied
    for (const int64_t copy : copies) {
        // A copy reported before its present was asked for is none of the presents' (the
        // panel repainted by the toolkit).
        if (next == presents.size() || presents[next].at >= copy)
            continue;
        const PresentRecord& present = presents[next++];
        if (copy < from || copy >= to)
            continue;
        if (const auto tick = ticks.Of(present.frame))
            latencies.push_back(double(copy - *tick) / kNanosecondsPerMs);
    }
    std::sort(latencies.begin(), latencies.end());
    return latencies;
}
