#include "observers/x_pixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

namespace {

constexpr unsigned long kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

// A channel of a pixel, scaled to 8 bits, by its mask.
uint32_t Scaled(unsigned long pixel, unsigned long mask) {
    if (mask == 0)
        return 0;
    const int shift = __builtin_ctzl(mask);
    return uint32_t(((pixel & mask) >> shift) * 255 / (mask >> shift));
}

} // namespace

void RgbOf(const XImage& image, std::span<uint32_t> rgb) {
    const int width = image.width, height = image.height;
    // The usual visual, 8 bits a channel in 32-bit pixels of this machine's byte order,
    // is copied row by row; any other is taken apart pixel by pixel.
    const bool plain =
        image.bits_per_pixel == 32 && image.red_mask == kRed && image.green_mask == kGreen &&
        image.blue_mask == kBlue &&
        image.byte_order == (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst);
    for (int y = 0; y < height; ++y) {
        uint32_t* row = rgb.data() + size_t(y) * size_t(width);
        if (plain) {
            std::memcpy(row, image.data + size_t(y) * size_t(image.bytes_per_line),
                        size_t(width) * sizeof(uint32_t));
            for (int x = 0; x < width; ++x)
                row[x] &= 0xFFFFFF;
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(const_cast<XImage*>(&image), x, y);
            row[x] = Scaled(p, image.red_mask) << 16 | Scaled(p, image.green_mask) << 8 |
                     Scaled(p, image.blue_mask);
        }
    }
}
