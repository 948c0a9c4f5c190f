#pragma once
// A drawing surface in the X server: solid fills, one-pixel solid lines, plain copies.
// Exact pixels, no antialiasing. Colours are set before use and keep from call to call.
#include "platform/colour.h"
#include "platform/geometry.h"

#include <cstdint>
#include <span>
#include <vector>

struct _GdkDrawable;
struct _GdkGC;

class TCanvas {
public:
    struct TBrush {
        TColor Color = clWhite;
    };
    struct TPen {
        TColor Color = clBlack;
    };

    TCanvas();
    virtual ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TBrush Brush;
    TPen Pen;

    // The canvas sets no clip region of its own. With Clipping off, CopyRect draws its
    // whole destination, also inside a paint event that the toolkit restricts to the
    // area it re-exposed.
    bool Clipping() const { return m_clipping; }
    void SetClipping(bool clipping) { m_clipping = clipping; }

    // Fills with the brush; an empty or inverted rectangle fills nothing.
    void FillRect(const TRect& rect);
    // Fills each rectangle with the brush, as FillRect does, in as few requests as it can.
    void FillRects(std::span<const TRect> rects);
    // Puts the corners in order, fills the interior with the brush and draws the
    // outermost columns and rows with the pen; zero width or height draws nothing.
    void Rectangle(const TRect& rect);
    // Connected one-pixel segments with the pen through all points; not closed.
    void Polyline(std::span<const TPoint> points);
    // Copies source's rectangle onto dest of this canvas, pixel for pixel (no scaling:
    // the smaller of the two sizes is copied); an empty rectangle copies nothing.
    void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);

    // The X drawable behind the canvas, or null while there is none (a control not yet
    // on screen); drawing then does nothing.
    virtual _GdkDrawable* Drawable() = 0;

protected:
    // Where the canvas's (0, 0) lies on its drawable.
    virtual TPoint Origin() const { return {}; }
    // Whether the drawable may be drawn without the toolkit (it never redirects it).
    virtual bool Direct() const { return false; }
    // Whether the toolkit's current paint covers the rectangle of the drawable (x, y,
    // width, height in pixels); drawing outside it is lost.
    virtual bool PaintCovers(int32_t, int32_t, int32_t, int32_t) const { return true; }

private:
    // A graphics context and the colour it was last given. The toolkit's drawing and
    // direct X drawing each keep their own: the toolkit leaves its paint's clip region
    // on a context it drew with.
    struct TContext {
        _GdkGC* gc = nullptr;
        TColor colour = 0;
        bool colourValid = false;
    };
    _GdkGC* Context(TContext& context, _GdkDrawable* drawable, TColor colour);
    void CopyDirect(_GdkDrawable* target, _GdkDrawable* from, TPoint source, TPoint dest,
                    int32_t width, int32_t height);

    TContext m_toolkit;
    TContext m_direct;
    bool m_clipping = true;
    std::vector<TPoint> m_shifted;  // polyline points moved to the origin; reused
    std::vector<int16_t> m_xPoints; // polyline points as the X server takes them; reused
};
