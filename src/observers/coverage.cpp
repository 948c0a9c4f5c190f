/*
 * Decides whether a window's box is fully seen by two checks: that the box lies inside the screen,
 * and that no window above it overlaps it.
 */
#include "observers/coverage.h"

#include <algorithm>

namespace {

bool Inside(const TRect& inner, const TRect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

} // namespace

// The comparisons are inclusive, so a box touching the screen's edge is still inside; with no
// windows above, only the screen check remains.
bool PartlyHidden(const TRect& box, const TRect& screen, std::span<const TRect> above) {
    if (!Inside(box, screen))
        return true;
    return std::any_of(above.begin(), above.end(),
                       [&](const TRect& window) { return Overlap(box, window); });
}
