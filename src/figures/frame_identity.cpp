#include "figures/frame_identity.h"

#include <algorithm>

namespace {
constexpr double kNanosecondsPerMs = 1e6;
// Two watches on two connections and threads see the same drawing this far apart at most:
// a loaded machine keeps either thread waiting a few milliseconds (2 ms nulled a link
// cell's latency at load 60). A slip of whole frames at a compositor's first cell is
// tens of milliseconds.
constexpr double kReportSpreadMs = 10;
} // namespace

std::vector<FrameAt> MatchedCopies(std::span<const int64_t> copies,
                                   std::span<const PresentRecord> presents) {
    std::vector<FrameAt> matched;
    matched.reserve(std::min(copies.size(), presents.size()));
    size_t next = 0; // the present the next copy copied
    for (const int64_t copy : copies) {
        // A copy reported before its present was asked for is none of the presents' (the
        // panel repainted by the toolkit).
        if (next == presents.size() || presents[next].at >= copy)
            continue;
        matched.push_back({presents[next++].frame, copy});
    }
    return matched;
}

std::vector<double> IdentityLatencies(std::span<const int64_t> copies,
                                      std::span<const PresentRecord> presents,
                                      const FrameTicks& ticks, int64_t from, int64_t to) {
    std::vector<double> latencies;
    for (const FrameAt& copy : MatchedCopies(copies, presents)) {
        if (copy.at < from || copy.at >= to)
            continue;
        if (const auto tick = ticks.Of(copy.frame))
            latencies.push_back(double(copy.at - *tick) / kNanosecondsPerMs);
    }
    std::sort(latencies.begin(), latencies.end());
    return latencies;
}

bool CopiesSlipped(std::span<const FrameAt> copies, std::span<const FrameAt> seen) {
    // A frame presented again is copied again: its first copy is the one it was shown from.
    int both = 0, late = 0;
    size_t c = 0;
    for (const FrameAt& shown : seen) {
        while (c < copies.size() && copies[c].frame < shown.frame)
            ++c;
        if (c == copies.size())
            break;
        if (copies[c].frame != shown.frame)
            continue;
        ++both;
        late += double(copies[c].at - shown.at) / kNanosecondsPerMs > kReportSpreadMs;
    }
    return both > 0 && 2 * late >= both;
}
