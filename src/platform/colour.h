/*
 * Packs three 8-bit channels into a TColor and takes them back out; Red, Green and Blue each undo
 * RGBToColor byte for byte.
 */
#pragma once
// Colours are 24-bit RGB written as $BBGGRR values, so 0x202020 is (32, 32, 32).
#include <cstdint>

using TColor = uint32_t;

constexpr TColor RGBToColor(uint8_t r, uint8_t g, uint8_t b) {
    return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}
constexpr uint8_t Red(TColor c) { return c & 0xFF; }
constexpr uint8_t Green(TColor c) { return (c >> 8) & 0xFF; }
constexpr uint8_t Blue(TColor c) { return (c >> 16) & 0xFF; }

constexpr TColor clBlack = RGBToColor(0, 0, 0);
constexpr TColor clWhite = RGBToColor(255, 255, 255);
// Red in the low byte makes this 0x00FFFF.
constexpr TColor clYellow = RGBToColor(255, 255, 0);
constexpr TColor clLime = RGBToColor(0, 255, 0);
constexpr TColor clSilver = RGBToColor(192, 192, 192);
constexpr TColor clGray = RGBToColor(128, 128, 128);
