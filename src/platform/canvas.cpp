/*
 * This file draws filled and outlined rectangles, lines and copies onto whatever Drawable a
 * subclass supplies, offset by its Origin. Each method returns quietly on an empty shape or a null
 * drawable. When Direct() is true, requests go through Xlib on the drawable's XID; otherwise they
 * go through GDK's drawing calls. Each path has its own graphics context, created on first use and
 * cached with the last colour set, so drawing again in the same colour sends no change.
 */
#include "platform/canvas.h"

#include "platform/gtk_support.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <limits>

static_assert(sizeof(GdkPoint) == sizeof(TPoint) && offsetof(GdkPoint, y) == offsetof(TPoint, y),
              "a point list is handed to the X server as it stands");

// Each 8-bit channel is widened to 16 bits: 255 × 257 = 65535, 128 × 257 = 32896, and 0 stays 0.
GdkColor ToGdkColor(unsigned colour) {
    GdkColor c{};
    c.red = guint16(Red(colour) * 257);
    c.green = guint16(Green(colour) * 257);
    c.blue = guint16(Blue(colour) * 257);
    return c;
}

static_assert(sizeof(XPoint) == 2 * sizeof(int16_t), "an X point is two 16-bit coordinates");

namespace {

// X protocol coordinates are 16-bit.
int16_t XCoordinate(int32_t value) {
    // For example, 40000 becomes 32767 and -40000 becomes -32768, so a far-off point is pinned to
    // the edge rather than wrapping.
    return int16_t(std::clamp<int32_t>(value, std::numeric_limits<int16_t>::min(),
                                       std::numeric_limits<int16_t>::max()));
}

// Off-screen drawables are never redirected by the toolkit, so they are drawn with Xlib
// directly: the same requests at a fraction of the client's cost, and no allocation.
struct XTarget {
    Display* display;
    ::Drawable drawable;
    GC gc;
};
XTarget DirectTarget(GdkDrawable* drawable, GdkGC* gc) {
    return {GDK_DRAWABLE_XDISPLAY(drawable), GDK_DRAWABLE_XID(drawable), GDK_GC_XGC(gc)};
}

} // namespace

TCanvas::TCanvas() = default;

TCanvas::~TCanvas() {
    for (TContext* context : {&m_toolkit, &m_direct})
        if (context->gc)
            g_object_unref(context->gc);
}

// The context is created from the first drawable it serves, and its line, fill, function and
// exposure settings are fixed then. colourValid is needed because any colour, 0 included, may be
// the first one asked for.
GdkGC* TCanvas::Context(TContext& context, GdkDrawable* drawable, TColor colour) {
    if (!context.gc) {
        context.gc = gdk_gc_new(drawable);
        // Line width 0 is X's one-pixel "thin" line: the same solid pixels for this use,
        // at a fraction of the server's cost of width 1.
        gdk_gc_set_line_attributes(context.gc, 0, GDK_LINE_SOLID, GDK_CAP_BUTT, GDK_JOIN_MITER);
        gdk_gc_set_fill(context.gc, GDK_SOLID);
        gdk_gc_set_function(context.gc, GDK_COPY);
        gdk_gc_set_exposures(context.gc, FALSE);
    }
    if (!context.colourValid || context.colour != colour) {
        GdkColor c = ToGdkColor(colour);
        gdk_gc_set_rgb_fg_color(context.gc, &c);
        context.colour = colour;
        context.colourValid = true;
    }
    return context.gc;
}

void TCanvas::FillRect(const TRect& rect) {
    // An inverted rectangle (right left of left) counts as empty too, so the unsigned sizes below
    // are always positive.
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    GdkDrawable* drawable = Drawable();
    if (!drawable)
        return;
    const TPoint origin = Origin();
    if (Direct()) {
        const XTarget x = DirectTarget(drawable, Context(m_direct, drawable, Brush.Color));
        XFillRectangle(x.display, x.drawable, x.gc, origin.x + rect.left, origin.y + rect.top,
                       unsigned(rect.right - rect.left), unsigned(rect.bottom - rect.top));
        return;
    }
    gdk_draw_rectangle(drawable, Context(m_toolkit, drawable, Brush.Color), TRUE,
                       origin.x + rect.left, origin.y + rect.top, rect.right - rect.left,
                       rect.bottom - rect.top);
}

void TCanvas::FillRects(std::span<const TRect> rects) {
    GdkDrawable* drawable = Drawable();
    if (!drawable)
        return;
    // The toolkit path draws one rectangle at a time through FillRect.
    if (!Direct()) {
        for (const TRect& rect : rects)
            FillRect(rect);
        return;
    }
    const TPoint origin = Origin();
    const XTarget x = DirectTarget(drawable, Context(m_direct, drawable, Brush.Color));
    // On the stack, a request per so many: no allocation.
    constexpr size_t kPerRequest = 64;
    XRectangle batch[kPerRequest];
    size_t count = 0;
    // Empty rectangles are skipped, but the flush test still runs for them. A trailing empty
    // rectangle therefore still sends what is held, and count > 0 keeps an empty request from
    // being sent. For example, 130 rectangles go out as requests of 64, 64 and 2.
    for (size_t i = 0; i < rects.size(); ++i) {
        const TRect& r = rects[i];
        if (r.right > r.left && r.bottom > r.top)
            batch[count++] = {XCoordinate(origin.x + r.left), XCoordinate(origin.y + r.top),
                              uint16_t(r.right - r.left), uint16_t(r.bottom - r.top)};
        if (count > 0 && (count == kPerRequest || i + 1 == rects.size())) {
            XFillRectangles(x.display, x.drawable, x.gc, batch, int(count));
            count = 0;
        }
    }
}

void TCanvas::Rectangle(const TRect& rect) {
    // The corners are put in order first, so (10,10)-(0,0) draws the same box as (0,0)-(10,10).
    const TRect ordered{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
                        std::max(rect.left, rect.right), std::max(rect.top, rect.bottom)};
    const int32_t width = ordered.right - ordered.left;
    const int32_t height = ordered.bottom - ordered.top;
    if (width == 0 || height == 0)
        return;
    GdkDrawable* drawable = Drawable();
    if (!drawable)
        return;
    const TPoint origin = Origin();
    const int32_t x = origin.x + ordered.left;
    const int32_t y = origin.y + ordered.top;
    // An X outline of w × h covers w + 1 × h + 1 pixels; one of 0 × 0 draws nothing, so
    // a box of one pixel is that pixel.
    const bool onePixel = width == 1 && height == 1;
    if (Direct()) {
        // The box is filled with the brush, then outlined inside it with the pen. A 10 × 5 box
        // gets a 10 × 5 fill and a 9 × 4 outline, which covers the same 10 × 5 pixels.
        XTarget target = DirectTarget(drawable, Context(m_direct, drawable, Brush.Color));
        XFillRectangle(target.display, target.drawable, target.gc, x, y, unsigned(width),
                       unsigned(height));
        // The same context serves both colours and is switched between the two requests. No change
        // is sent when the pen's colour equals the brush's.
        target.gc = GDK_GC_XGC(Context(m_direct, drawable, Pen.Color));
        if (onePixel)
            XDrawPoint(target.display, target.drawable, target.gc, x, y);
        else
            XDrawRectangle(target.display, target.drawable, target.gc, x, y,
                           unsigned(width - 1), unsigned(height - 1));
        return;
    }
    gdk_draw_rectangle(drawable, Context(m_toolkit, drawable, Brush.Color), TRUE, x, y, width,
                       height);
    GdkGC* pen = Context(m_toolkit, drawable, Pen.Color);
    if (onePixel)
        gdk_draw_point(drawable, pen, x, y);
    else
        gdk_draw_rectangle(drawable, pen, FALSE, x, y, width - 1, height - 1);
}

void TCanvas::Polyline(std::span<const TPoint> points) {
    if (points.empty())
        return;
    GdkDrawable* drawable = Drawable();
    if (!drawable)
        return;
    const TPoint origin = Origin();
    if (Direct()) {
        // m_xPoints is kept between calls so it is not reallocated, and it holds x, y pairs laid
        // out as XPoint. Each coordinate is clamped to 16 bits.
        m_xPoints.resize(points.size() * 2);
        for (size_t i = 0; i < points.size(); ++i) {
            m_xPoints[2 * i] = XCoordinate(points[i].x + origin.x);
            m_xPoints[2 * i + 1] = XCoordinate(points[i].y + origin.y);
        }
        const XTarget x = DirectTarget(drawable, Context(m_direct, drawable, Pen.Color));
        XDrawLines(x.display, x.drawable, x.gc, reinterpret_cast<XPoint*>(m_xPoints.data()),
                   int(points.size()), CoordModeOrigin);
        return;
    }
    GdkGC* gc = Context(m_toolkit, drawable, Pen.Color);
    const TPoint* data = points.data();
    // The caller's points go to the toolkit as they stand when there is no offset; otherwise they
    // are shifted into the reused m_shifted.
    if (origin.x != 0 || origin.y != 0) {
        m_shifted.resize(points.size());
        std::transform(points.begin(), points.end(), m_shifted.begin(), [&](const TPoint& p) {
            return TPoint{p.x + origin.x, p.y + origin.y};
        });
        data = m_shifted.data();
    }
    if (points.size() == 1)
        gdk_draw_point(drawable, gc, data->x, data->y);
    else
        gdk_draw_lines(drawable, gc, reinterpret_cast<const GdkPoint*>(data), gint(points.size()));
}

void TCanvas::CopyDirect(GdkDrawable* target, GdkDrawable* from, TPoint source, TPoint dest,
                         int32_t width, int32_t height) {
    // Passing the context's own current colour fetches it without a colour change, since a copy
    // does not use the foreground.
    const XTarget x = DirectTarget(target, Context(m_direct, target, m_direct.colour));
    XCopyArea(x.display, GDK_DRAWABLE_XID(from), x.drawable, x.gc, source.x, source.y,
              unsigned(width), unsigned(height), dest.x, dest.y);
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) {
    // The copy is the smaller of the two rectangles: a 100-wide destination with a 60-wide source
    // copies 60 columns.
    const int32_t width = std::min(dest.right - dest.left, sourceRect.right - sourceRect.left);
    const int32_t height = std::min(dest.bottom - dest.top, sourceRect.bottom - sourceRect.top);
    if (width <= 0 || height <= 0)
        return;
    GdkDrawable* target = Drawable();
    GdkDrawable* from = source.Drawable();
    if (!target || !from)
        return;
    const TPoint origin = Origin();
    const TPoint sourceOrigin = source.Origin();
    // Each side's position is offset by its own canvas's origin.
    const TPoint at{sourceOrigin.x + sourceRect.left, sourceOrigin.y + sourceRect.top};
    const TPoint to{origin.x + dest.left, origin.y + dest.top};
    if (Direct()) {
        CopyDirect(target, from, at, to, width, height);
        return;
    }
    gdk_draw_drawable(target, Context(m_toolkit, target, m_toolkit.colour), from, at.x, at.y,
                      to.x, to.y, width, height);
    // The toolkit shows only what lies in the area it re-exposed; the rest goes straight
    // to the screen, in the same frame.
    if (!m_clipping && !PaintCovers(to.x, to.y, width, height))
        CopyDirect(target, from, at, to, width, height);
}
