#include "platform/canvas.h"

#include "platform/gtk_support.h"

#include <gdk/gdkx.h>

#include <algorithm>
#include <limits>

static_assert(sizeof(GdkPoint) == sizeof(TPoint) && offsetof(GdkPoint, y) == offsetof(TPoint, y),
              "a point list is handed to the X server as it stands");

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
    if (m_gc)
        g_object_unref(m_gc);
}

GdkGC* TCanvas::GraphicsContext(GdkDrawable* drawable) {
    if (!m_gc) {
        m_gc = gdk_gc_new(drawable);
        // Line width 0 is X's one-pixel "thin" line: the same solid pixels for this use,
        // at a fraction of the server's cost of width 1.
        gdk_gc_set_line_attributes(m_gc, 0, GDK_LINE_SOLID, GDK_CAP_BUTT, GDK_JOIN_MITER);
        gdk_gc_set_fill(m_gc, GDK_SOLID);
        gdk_gc_set_function(m_gc, GDK_COPY);
        gdk_gc_set_exposures(m_gc, FALSE);
    }
    return m_gc;
}

void TCanvas::UseColour(GdkGC* gc, TColor colour) {
    if (m_gcColourValid && m_gcColour == colour)
        return;
    GdkColor c = ToGdkColor(colour);
    gdk_gc_set_rgb_fg_color(gc, &c);
    m_gcColour = colour;
    m_gcColourValid = true;
}

void TCanvas::FillRect(const TRect& rect) {
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    GdkDrawable* drawable = Drawable();
    if (!drawable)
        return;
    GdkGC* gc = GraphicsContext(drawable);
    UseColour(gc, Brush.Color);
    const TPoint origin = Origin();
    if (Direct()) {
        const XTarget x = DirectTarget(drawable, gc);
        XFillRectangle(x.display, x.drawable, x.gc, origin.x + rect.left, origin.y + rect.top,
                       unsigned(rect.right - rect.left), unsigned(rect.bottom - rect.top));
        return;
    }
    gdk_draw_rectangle(drawable, gc, TRUE, origin.x + rect.left, origin.y + rect.top,
                       rect.right - rect.left, rect.bottom - rect.top);
}

void TCanvas::Rectangle(const TRect& rect) {
    const TRect ordered{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
                        std::max(rect.left, rect.right), std::max(rect.top, rect.bottom)};
    const int32_t width = ordered.right - ordered.left;
    const int32_t height = ordered.bottom - ordered.top;
    if (width == 0 || height == 0)
        return;
    GdkDrawable* drawable = Drawable();
    if (!drawable)
        return;
    GdkGC* gc = GraphicsContext(drawable);
    const TPoint origin = Origin();
    const int32_t x = origin.x + ordered.left;
    const int32_t y = origin.y + ordered.top;
    // An X outline of w × h covers w + 1 × h + 1 pixels.
    if (Direct()) {
        const XTarget target = DirectTarget(drawable, gc);
        UseColour(gc, Brush.Color);
        XFillRectangle(target.display, target.drawable, target.gc, x, y, unsigned(width),
                       unsigned(height));
        UseColour(gc, Pen.Color);
        XDrawRectangle(target.display, target.drawable, target.gc, x, y, unsigned(width - 1),
                       unsigned(height - 1));
        return;
    }
    UseColour(gc, Brush.Color);
    gdk_draw_rectangle(drawable, gc, TRUE, x, y, width, height);
    UseColour(gc, Pen.Color);
    gdk_draw_rectangle(drawable, gc, FALSE, x, y, width - 1, height - 1);
}

void TCanvas::Polyline(std::span<const TPoint> points) {
    if (points.empty())
        return;
    GdkDrawable* drawable = Drawable();
    if (!drawable)
        return;
    GdkGC* gc = GraphicsContext(drawable);
    UseColour(gc, Pen.Color);
    const TPoint origin = Origin();
    if (Direct()) {
        m_xPoints.resize(points.size() * 2);
        for (size_t i = 0; i < points.size(); ++i) {
            m_xPoints[2 * i] = XCoordinate(points[i].x + origin.x);
            m_xPoints[2 * i + 1] = XCoordinate(points[i].y + origin.y);
        }
        const XTarget x = DirectTarget(drawable, gc);
        XDrawLines(x.display, x.drawable, x.gc, reinterpret_cast<XPoint*>(m_xPoints.data()),
                   int(points.size()), CoordModeOrigin);
        return;
    }
    const TPoint* data = points.data();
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

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) {
    const int32_t width = std::min(dest.right - dest.left, sourceRect.right - sourceRect.left);
    const int32_t height = std::min(dest.bottom - dest.top, sourceRect.bottom - sourceRect.top);
    if (width <= 0 || height <= 0)
        return;
    GdkDrawable* target = Drawable();
    GdkDrawable* from = source.Drawable();
    if (!target || !from)
        return;
    GdkGC* gc = GraphicsContext(target);
    const TPoint origin = Origin();
    const TPoint sourceOrigin = source.Origin();
    if (Direct()) {
        const XTarget x = DirectTarget(target, gc);
        XCopyArea(x.display, GDK_DRAWABLE_XID(from), x.drawable, x.gc,
                  sourceOrigin.x + sourceRect.left, sourceOrigin.y + sourceRect.top,
                  unsigned(width), unsigned(height), origin.x + dest.left, origin.y + dest.top);
        return;
    }
    gdk_draw_drawable(target, gc, from, sourceOrigin.x + sourceRect.left,
                      sourceOrigin.y + sourceRect.top, origin.x + dest.left, origin.y + dest.top,
                      width, height);
}
