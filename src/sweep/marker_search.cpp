#include "sweep/marker_search.h"

#include "sweep/frame_marker.h"

#include <array>
#include <vector>

namespace {

constexpr uint32_t kDark = 0x40, kLight = 0xC0; // per channel, as the marker's reader takes it

bool Light(uint32_t p) {
    return ((p >> 16) & 0xFF) >= kLight && ((p >> 8) & 0xFF) >= kLight && (p & 0xFF) >= kLight;
}
bool Dark(uint32_t p) {
    return ((p >> 16) & 0xFF) <= kDark && ((p >> 8) & 0xFF) <= kDark && (p & 0xFF) <= kDark;
}

class Picture {
public:
    Picture(std::span<const uint32_t> pixels, int32_t width, int32_t height)
        : m_pixels(pixels), m_width(width), m_height(height) {}
    uint32_t At(int32_t x, int32_t y) const { return m_pixels[size_t(y) * size_t(m_width) + size_t(x)]; }
    bool Holds(int32_t x, int32_t y, int32_t w, int32_t h) const {
        return x >= 0 && y >= 0 && x + w <= m_width && y + h <= m_height;
    }
    // A marker whose top-left pixel is at x, y.
    std::optional<uint16_t> MarkerAt(int32_t x, int32_t y) {
        if (!Holds(x, y, kMarkerWidth, kMarkerHeight))
            return std::nullopt;
        m_strip.resize(size_t(kMarkerWidth) * kMarkerHeight);
        for (int32_t row = 0; row < kMarkerHeight; ++row)
            for (int32_t col = 0; col < kMarkerWidth; ++col)
                m_strip[size_t(row * kMarkerWidth + col)] = At(x + col, y + row);
        return DecodeMarker(m_strip, kMarkerWidth, kMarkerHeight);
    }
    // The guard blocks at both ends, looked at in one row of their insides: cheap enough
    // for every place of a screen, and false for nearly all that hold no marker.
    bool GuardsAt(int32_t x, int32_t y) const {
        if (!Holds(x, y, kMarkerWidth, kMarkerHeight))
            return false;
        const int32_t row = y + kMarkerBlock / 2, inside = kMarkerBlock / 2;
        const int32_t last = x + kMarkerWidth - kMarkerBlock;
        return Light(At(x + inside, row)) && Dark(At(x + kMarkerBlock + inside, row)) &&
               Light(At(last + inside, row)) && Dark(At(last - kMarkerBlock + inside, row));
    }

private:
    std::span<const uint32_t> m_pixels;
    int32_t m_width, m_height;
    std::vector<uint32_t> m_strip;
};

} // namespace

std::optional<TPoint> FindFrame(std::span<const uint32_t> pixels, int32_t width, int32_t height,
                                const TRect& top, const TRect& bottom) {
    if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height))
        return std::nullopt;
    Picture picture(pixels, width, height);
    const auto frameAt = [&](int32_t x, int32_t y) {
        return picture.MarkerAt(x, y) &&
               picture.MarkerAt(x - top.left + bottom.left, y - top.top + bottom.top);
    };
    for (int32_t y = 0; y + kMarkerHeight <= height; ++y)
        for (int32_t x = 0; x + kMarkerWidth <= width; ++x) {
            if (!picture.GuardsAt(x, y) || !frameAt(x, y))
                continue;
            // A marker's blocks are read inside their outer ring, so it reads a pixel off
            // its place too: the place is the middle of the run of places that read.
            int32_t right = x, below = y;
            while (frameAt(right + 1, y))
                ++right;
            while (frameAt(x, below + 1))
                ++below;
            return TPoint{(x + right) / 2 - top.left, (y + below) / 2 - top.top};
        }
    return std::nullopt;
}
