/*
 * Draws and reads back the frame-number marker. MarkerBlocks turns a number into block colours,
 * and BottomMarker and TopMarker place the marker in a frame. DecodeMarker samples four inner
 * corners of each block, rebuilds the number from the first half of bits, and refuses the result
 * unless encoding that number again gives exactly the blocks it read. UnwrapFrame lifts the 16-bit
 * number read back to a whole frame number at or below a known latest one. MarkerCheckedPixels
 * builds the list of sampled pixels once, so a reader can fetch only those.
 */
#include "figures/frame_marker.h"

#include <vector>

namespace {

// With 16 bits this is 65536, so shown numbers repeat every 65536 frames.
constexpr uint64_t kMarkerModulus = uint64_t(1) << kMarkerBits;
// A channel at or below this is dark, at or above the other light; between is neither.
constexpr uint32_t kDarkest = 0x40, kLightest = 0xC0;

enum class TShade { Black, White, Neither };

// A pixel counts only when all three channels are dark or all three are light, so grey, coloured
// or blended pixels give Neither.
TShade ShadeOf(uint32_t pixel) {
    const uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    if (r <= kDarkest && g <= kDarkest && b <= kDarkest)
        return TShade::Black;
    if (r >= kLightest && g >= kLightest && b >= kLightest)
        return TShade::White;
    return TShade::Neither;
}

// A block's inner pixels (all but its outermost ring) are read at their four corners: a
// picture torn between two frames, along a row or within one, splits them.
constexpr int32_t kInnerFirst = 1, kInnerLast = kMarkerBlock - 2;
// With 8-pixel blocks the inner corners sit at 1 and 6 on each axis, one pixel in from the block's
// edge.
constexpr std::array<TPoint, 4> kInnerCorners = {
    TPoint{kInnerFirst, kInnerFirst}, TPoint{kInnerLast, kInnerFirst},
    TPoint{kInnerFirst, kInnerLast}, TPoint{kInnerLast, kInnerLast}};

// The shade the checked pixels of block i all have, or Neither.
TShade BlockShade(std::span<const uint32_t> pixels, int32_t width, int i) {
    // Block i starts i × 8 pixels from the marker's left edge, and rows count from the marker's
    // top, so a corner's y is directly the row.
    const int32_t left = i * kMarkerBlock;
    TShade shade = TShade::Neither;
    for (const TPoint& corner : kInnerCorners) {
        const TShade here =
            ShadeOf(pixels[size_t(corner.y) * size_t(width) + size_t(left + corner.x)]);
        // The first corner fixes the shade, and any later corner that is Neither or differs
        // refuses the whole block: corners White, White, Black give Neither.
        if (here == TShade::Neither || (shade != TShade::Neither && here != shade))
            return TShade::Neither;
        shade = here;
    }
    return shade;
}

// Four points per block over 36 blocks gives 144 points, in block order, in the marker's own
// coordinates.
std::vector<TPoint> CheckedPixels() {
    std::vector<TPoint> points;
    for (int i = 0; i < kMarkerBlocks; ++i)
        for (const TPoint& corner : kInnerCorners)
            points.push_back({i * kMarkerBlock + corner.x, corner.y});
    return points;
}

} // namespace

std::array<bool, kMarkerBlocks> MarkerBlocks(uint64_t frame) {
    std::array<bool, kMarkerBlocks> blocks{};
    // Blocks 1 and 34 stay black from the value-initialised array.
    blocks[0] = true; // white, black ... black, white
    blocks[kMarkerBlocks - 1] = true;
    // Example: frame 5 (binary 101) makes blocks 2 and 4 white and block 3 black, and in the
    // inverted half blocks 18 and 20 black and block 19 white. Only the low 16 bits are written,
    // so frame 65541 gives the same blocks as frame 5.
    for (int bit = 0; bit < kMarkerBits; ++bit) {
        const bool one = (frame >> bit) & 1;
        blocks[size_t(kMarkerGuardBlocks + bit)] = one;
        blocks[size_t(kMarkerGuardBlocks + kMarkerBits + bit)] = !one;
    }
    return blocks;
}

std::optional<TRect> BottomMarker(int32_t frameWidth, int32_t frameHeight) {
    // The marker's top row lies one inset plus one marker height above the frame's bottom. With
    // height 100 that is 100 − 8 − 8 = 84. The width needs 288 + 16 = 304 pixels.
    const int32_t top = frameHeight - kMarkerInset - kMarkerHeight;
    if (frameWidth < kMarkerWidth + 2 * kMarkerInset || top < kMarkerInset)
        return std::nullopt;
    return Rect(kMarkerInset, top, kMarkerInset + kMarkerWidth, top + kMarkerHeight);
}

std::optional<TRect> TopMarker(int32_t frameWidth, int32_t frameHeight) {
    const auto bottom = BottomMarker(frameWidth, frameHeight);
    // The top marker fits only when the bottom one starts at least 24 pixels down, so the two
    // never touch. Height 100 gives a bottom top of 84 and fits; height 39 gives 23 and returns
    // nothing.
    if (!bottom || bottom->top < kMarkerInset + kMarkerHeight + kMarkerInset)
        return std::nullopt;
    return Rect(kMarkerInset, kMarkerInset, kMarkerInset + kMarkerWidth,
                kMarkerInset + kMarkerHeight);
}

std::optional<uint16_t> DecodeMarker(std::span<const uint32_t> pixels, int32_t width,
                                     int32_t height) {
    if (width != kMarkerWidth || height != kMarkerHeight ||
        pixels.size() != size_t(width) * size_t(height))
        return std::nullopt;
    std::array<bool, kMarkerBlocks> blocks{};
    for (int i = 0; i < kMarkerBlocks; ++i) {
        const TShade shade = BlockShade(pixels, width, i);
        if (shade == TShade::Neither)
            return std::nullopt;
        blocks[size_t(i)] = shade == TShade::White;
    }
    // Only the first bit half is read here; rebuilding all 36 blocks from it and comparing checks
    // both guards and the inverted half in one step.
    uint16_t number = 0;
    for (int bit = 0; bit < kMarkerBits; ++bit)
        number = uint16_t(number | (uint16_t(blocks[size_t(kMarkerGuardBlocks + bit)]) << bit));
    if (blocks != MarkerBlocks(number))
        return std::nullopt;
    return number;
}

// base keeps latest's high part and puts shown in the low 16 bits. Take latest 70000 (low part
// 4464): shown 4000 gives 69536, which is returned; shown 5000 gives 70536, which is above latest,
// so 5000 is returned. With latest 100 and shown 200, base is 200, which is below the modulus, so
// the result is nothing.
std::optional<uint64_t> UnwrapFrame(uint16_t shown, uint64_t latest) {
    const uint64_t base = latest - latest % kMarkerModulus + shown;
    if (base <= latest)
        return base;
    if (base < kMarkerModulus)
        return std::nullopt;
    return base - kMarkerModulus;
}

std::span<const TPoint> MarkerCheckedPixels() {
    // A static local, built on the first call, so the returned span stays valid for the program's
    // life.
    static const std::vector<TPoint> points = CheckedPixels();
    return points;
}
