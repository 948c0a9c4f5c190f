/*
 * Takes the vblank rate from the msc and UST spans between the first and last presents only. Each
 * gap of more than one vblank between successive presents is checked against the first copy after
 * the earlier present, and the skipped vblanks from one period after that copy on are counted.
 */
#include "figures/present_figures.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kNanosecondsPerSecond = 1e9;
}

std::optional<PresentFigures> PresentFiguresOf(std::span<const PresentSample> presents,
                                               std::span<const int64_t> copies) {
    if (presents.size() < 2)
        return std::nullopt;
    const PresentSample& first = presents.front();
    const PresentSample& last = presents.back();
    // This also keeps the rate's divisor above zero.
    if (last.msc <= first.msc || last.ustNs <= first.ustNs)
        return std::nullopt;
    PresentFigures figures;
    figures.vblankHz =
        double(last.msc - first.msc) * kNanosecondsPerSecond / double(last.ustNs - first.ustNs);
    const double period = kNanosecondsPerSecond / figures.vblankHz;
    for (size_t i = 1; i < presents.size(); ++i) {
        const PresentSample& a = presents[i - 1];
        const PresentSample& b = presents[i];
        if (b.msc <= a.msc + 1)
            continue;
        // copies must be sorted; this is the first copy strictly after the earlier present.
        const auto copy = std::upper_bound(copies.begin(), copies.end(), a.ustNs);
        if (copy == copies.end() || *copy >= b.ustNs)
            continue;
        // The skipped vblanks are a.msc + k for k = 1 … step − 1, at a.ustNs + k·period;
        // those from one period after the copy on were missed.
        const auto step = int64_t(b.msc - a.msc);
        // At a 16.67 ms period, with the copy 5 ms after a and a step of 4: ceil(0.3 + 1) = 2, so
        // k = 2 and 3 are missed, and 4 − 2 = 2 is added.
        const auto firstMissed =
            std::max<int64_t>(1, int64_t(std::ceil(double(*copy - a.ustNs) / period + 1)));
        figures.missedVblanks += std::max<int64_t>(0, step - firstMissed);
    }
    return figures;
}
