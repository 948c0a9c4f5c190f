/*
 * Turns X pixel values into 0xRRGGBB colours: For sets either channel masks for TrueColor or a
 * copy of the colormap for the indexed classes, and Rgb reads each pixel through whichever one was
 * set.
 */
#include "observers/pixel_colours.h"

#include <X11/Xlib.h>

namespace {

constexpr uint32_t kChannelTop = 255;

} // namespace

uint32_t PixelColours::Channel::Of(unsigned long pixel) const {
    // Scales the channel's bits to 0..255: with red mask 0xF800, shift is 11 and top is 31, so a
    // red of 16 gives 16*255/31 = 131. An empty mask gives top 0, and the result is always 0.
    return top == 0 ? 0 : uint32_t(((pixel & mask) >> shift) * kChannelTop / top);
}

std::optional<PixelColours> PixelColours::For(Display* display, int screen) {
    const Visual* visual = DefaultVisual(display, screen);
    PixelColours colours;
    colours.m_display = display;
    colours.m_colormap = DefaultColormap(display, screen);
    switch (visual->c_class) {
    case TrueColor: {
        const auto channel = [](unsigned long mask) {
            int shift = 0;
            // The shift counts the zero bits below the mask's lowest set bit; a zero mask stops at
            // once.
            while (mask && !((mask >> shift) & 1))
                ++shift;
            return Channel{mask, shift, mask >> shift};
        };
        colours.m_channels = {channel(visual->red_mask), channel(visual->green_mask),
                              channel(visual->blue_mask)};
        return colours;
    }
    case PseudoColor:
    case StaticColor:
    case GrayScale:
    case StaticGray:
        if (visual->map_entries <= 0)
            return std::nullopt;
        colours.m_cells.resize(size_t(visual->map_entries));
        colours.m_seen.resize(size_t(visual->map_entries));
        colours.ReadColormap();
        return colours;
    default: // DirectColor: each channel a colormap index of its own
        return std::nullopt;
    }
}

void PixelColours::ReadColormap() {
    std::vector<XColor> cells(m_cells.size());
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i].pixel = i;
    XQueryColors(m_display, m_colormap, cells.data(), int(cells.size()));
    // XColor channels are 16 bits wide, and their high bytes make the 8-bit channels.
    for (size_t i = 0; i < cells.size(); ++i)
        m_cells[i] = uint32_t(cells[i].red >> 8) << 16 | uint32_t(cells[i].green >> 8) << 8 |
                     uint32_t(cells[i].blue >> 8);
}

uint32_t PixelColours::Rgb(unsigned long pixel) {
    if (m_channels) {
        const auto& [red, green, blue] = *m_channels;
        return red.Of(pixel) << 16 | green.Of(pixel) << 8 | blue.Of(pixel);
    }
    // A value beyond the colormap has no cell and reads as 0.
    if (pixel >= m_cells.size())
        return 0;
    if (!m_seen[pixel]) {
        m_seen[pixel] = true;
        ReadColormap();
    }
    return m_cells[pixel];
}
