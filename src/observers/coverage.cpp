#include "observers/coverage.h"

#include <algorithm>
#include <cstdint>

namespace {

bool Inside(const PixelBox& inner, const PixelBox& outer) {
    return inner.x >= outer.x && inner.y >= outer.y &&
           int64_t(inner.x) + inner.width <= int64_t(outer.x) + outer.width &&
           int64_t(inner.y) + inner.height <= int64_t(outer.y) + outer.height;
}

} // namespace

bool PartlyHidden(const PixelBox& box, const PixelBox& screen, std::span<const PixelBox> above) {
    if (!Inside(box, screen))
        return true;
    return std::any_of(above.begin(), above.end(),
                       [&](const PixelBox& window) { return Overlap(box, window); });
}
