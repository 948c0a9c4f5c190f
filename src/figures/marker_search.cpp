#include "figures/marker_search.h"

#include "figures/frame_marker.h"

#include <vector>

namespace {

constexpr uint32_t kDark = 0x40, kLight = 0xC0; // per channel, as the marker's reader takes it
// The nearest two markers of one frame can be: the top one's place above the bottom's.
constexpr int32_t kClosestPair = kMarkerHeight + kMarkerInset;

bool Light(uint32_t p) {
    return ((p >> 16) & 0xFF) >= kLight && ((p >> 8) & 0xFF) >= kLight && (p & 0xFF) >= kLight;
}
bool Dark(uint32_t p) {
    return ((p >> 16) & 0xFF) <= kDark && ((p >> 8) & 0xFF) <= kDark && (p & 0xFF) <= kDark;
}

class Picture {
public:
    Picture(std::span<const uint32_t> pixels, int32_t width, int32_t height)
        : m_pixels(pixels), m_width(width), m_height(height),
          m_strip(size_t(kMarkerWidth) * kMarkerHeight) {}
    int32_t Height() const { return m_height; }
    // A whole marker whose top-left pixel is at x, y. The guard blocks at both ends are
    // looked at first, in one row of their insides: cheap enough for every place of a
    // screen, and false for nearly all that hold no marker.
    bool MarkerAt(int32_t x, int32_t y) {
        if (x < 0 || y < 0 || x + kMarkerWidth > m_width || y + kMarkerHeight > m_height)
            return false;
        const int32_t row = y + kMarkerBlock / 2, inside = kMarkerBlock / 2;
        const int32_t last = x + kMarkerWidth - kMarkerBlock;
        if (!Light(At(x + inside, row)) || !Dark(At(x + kMarkerBlock + inside, row)) ||
            !Light(At(last + inside, row)) || !Dark(At(last - kMarkerBlock + inside, row)))
            return false;
        for (int32_t r = 0; r < kMarkerHeight; ++r)
            for (int32_t c = 0; c < kMarkerWidth; ++c)
                m_strip[size_t(r * kMarkerWidth + c)] = At(x + c, y + r);
        return DecodeMarker(m_strip, kMarkerWidth, kMarkerHeight).has_value();
    }
    // A marker's blocks are read inside their outer ring, so it also reads a pixel off its
    // place: its place is the middle of the run of places that read, from the first.
    int32_t MiddleAcross(int32_t x, int32_t y) {
        int32_t right = x;
        while (MarkerAt(right + 1, y))
            ++right;
        return (x + right) / 2;
    }
    int32_t MiddleDown(int32_t x, int32_t y) {
        int32_t below = y;
        while (MarkerAt(x, below + 1))
            ++below;
        return (y + below) / 2;
    }

private:
    uint32_t At(int32_t x, int32_t y) const {
        return m_pixels[size_t(y) * size_t(m_width) + size_t(x)];
    }
    std::span<const uint32_t> m_pixels;
    int32_t m_width, m_height;
    std::vector<uint32_t> m_strip;
};

} // namespace

std::optional<MarkerPair> FindMarkers(std::span<const uint32_t> pixels, int32_t width,
                                      int32_t height) {
    if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height))
        return std::nullopt;
    Picture picture(pixels, width, height);
    for (int32_t y = 0; y + kMarkerHeight <= height; ++y)
        for (int32_t x = 0; x + kMarkerWidth <= width; ++x) {
            if (!picture.MarkerAt(x, y))
                continue;
            const int32_t left = picture.MiddleAcross(x, y);
            const int32_t top = picture.MiddleDown(left, y);
            for (int32_t below = top + kClosestPair; below + kMarkerHeight <= height; ++below)
                if (picture.MarkerAt(left, below))
                    return MarkerPair{{left, top}, {left, picture.MiddleDown(left, below)}};
            // A marker alone in its column: a marker elsewhere may have its partner.
            x = left + 1;
        }
    return std::nullopt;
}
