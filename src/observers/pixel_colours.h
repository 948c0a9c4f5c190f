#pragma once
// A screen's pixel values as 0xRRGGBB colours. A TrueColor pixel carries its channels in
// the visual's masks. A PseudoColor, StaticColor, GrayScale or StaticGray pixel is a cell of
// the colormap: the colormap is read whole at the start and again whenever a value turns up
// for the first time (a cell allocated since may hold a new colour; a cell once seen is a
// shared read-only one, which never changes). DirectColor is not read.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

struct _XDisplay; // Xlib's, whose headers stay out of the observers' users

class PixelColours {
public:
    // For the screen's default visual and colormap; nothing for a visual it cannot read.
    static std::optional<PixelColours> For(_XDisplay* display, int screen);
    uint32_t Rgb(unsigned long pixel);

private:
    struct Channel {
        unsigned long mask;
        int shift;
        unsigned long top; // the mask shifted down
        uint32_t Of(unsigned long pixel) const;
    };
    PixelColours() = default;
    void ReadColormap();

    _XDisplay* m_display = nullptr;
    unsigned long m_colormap = 0;
    std::optional<std::array<Channel, 3>> m_channels; // TrueColor: red, green, blue
    std::vector<uint32_t> m_cells;                    // else the colormap's colours
    std::vector<bool> m_seen;                         // values met so far
};
