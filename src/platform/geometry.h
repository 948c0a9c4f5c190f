#pragma once
// Points and rectangles in pixels of a drawing surface: x to the right, y downwards.
#include <cstdint>

struct TPoint {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// Right and bottom are exclusive; a rectangle may be inverted, and each canvas
// operation says what it makes of that.
struct TRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    friend bool operator==(const TRect&, const TRect&) = default;
};

constexpr TRect Rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return {left, top, right, bottom};
}

// The end of a span of size pixels from start: start + size, worked out in 64 bits and
// held within int32_t, so that a span at the far end of the coordinates stops there
// rather than wrapping round.
constexpr int32_t SpanEnd(int32_t start, int32_t size) {
    const int64_t end = int64_t(start) + size;
    return end > INT32_MAX ? INT32_MAX : end < INT32_MIN ? INT32_MIN : int32_t(end);
}

// The width x height pixels whose top left one is (x, y), as from a place and a size
// (an X rectangle, a damage report): right = x + width, bottom = y + height, held within
// int32_t (SpanEnd).
constexpr TRect RectAt(int32_t x, int32_t y, int32_t width, int32_t height) {
    return {x, y, SpanEnd(x, width), SpanEnd(y, height)};
}

// A rectangle's size, negative for an inverted one; for a rectangle whose size int32_t
// holds, as that of any RectAt makes.
constexpr int32_t Width(const TRect& r) {
    return r.right - r.left;
}
constexpr int32_t Height(const TRect& r) {
    return r.bottom - r.top;
}

// Whether the two share a pixel: edges that only touch share none.
constexpr bool Overlap(const TRect& a, const TRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
