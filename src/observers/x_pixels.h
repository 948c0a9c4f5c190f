#pragma once
// Pixels read back from an X server (XGetImage) as 0xRRGGBB, whatever the visual's masks.
#include <cstdint>
#include <span>

struct _XImage;

// image's pixels, row after row, into rgb, which holds exactly width × height.
void RgbOf(const _XImage& image, std::span<uint32_t> rgb);
