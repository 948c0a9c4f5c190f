#include "platform/extctrls.h"

#include "platform/gtk_support.h"
#include "platform/layout_fixed.h"
#include "platform/published.h"

#include <array>

namespace {

// The bevel shades: lowered is dark at the top-left edge and light at the bottom-right.
constexpr TColor kBevelShadow = RGBToColor(128, 128, 128);
constexpr TColor kBevelDarkShadow = RGBToColor(64, 64, 64);
constexpr TColor kBevelHighlight = RGBToColor(255, 255, 255);
constexpr TColor kBevelLight = RGBToColor(224, 224, 224);

gboolean OnPanelExpose(GtkWidget*, GdkEventExpose* event, gpointer self) {
    TPanel::PaintBevels(self, event->region);
    return FALSE; // the controls on the panel paint next
}

// Controls on the panel draw onto its window directly with X outside paint events, which
// needs a window of the X server's own. Made so at once, the window does not become one
// (and expose itself whole) at the first direct drawing.
void OnPanelRealized(GtkWidget* widget, gpointer) { gdk_window_ensure_native(widget->window); }

gboolean OnPaintBoxExpose(GtkWidget*, GdkEventExpose* event, gpointer self) {
    TPaintBox::Exposed(self, event->region);
    return FALSE;
}

gboolean OnPaintBoxMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
    return TPaintBox::Moved(self, event->state, event->x, event->y);
}

// The toolkit clips a paint to its exposed region: a line wholly outside it draws
// nothing, but would still cost the X requests of the line and its clip (28 for the
// two bevels, on each repaint of the paint box alone).
bool Meets(const GdkRegion* region, GdkRectangle line) {
    return !region || gdk_region_rect_in(region, &line) != GDK_OVERLAP_RECTANGLE_OUT;
}

// One colour's two lines of a bevel, each drawn only where it meets the region.
void DrawBevelLines(GdkDrawable* drawable, GdkGC* gc, const GdkRegion* region, TColor colour,
                    const std::array<GdkRectangle, 2>& lines) {
    bool coloured = false;
    for (const GdkRectangle& line : lines) {
        if (!Meets(region, line))
            continue;
        if (!coloured) {
            GdkColor c = ToGdkColor(colour);
            gdk_gc_set_rgb_fg_color(gc, &c);
            coloured = true;
        }
        gdk_draw_line(drawable, gc, line.x, line.y, line.x + line.width - 1,
                      line.y + line.height - 1);
    }
}

void DrawBevel(GdkDrawable* drawable, GdkGC* gc, const GdkRegion* region, int inset, int width,
               int height, TColor topLeft, TColor bottomRight) {
    const int right = width - 1 - inset;
    const int bottom = height - 1 - inset;
    if (right <= inset || bottom <= inset)
        return;
    const int across = right - inset + 1;
    const int down = bottom - inset + 1;
    DrawBevelLines(drawable, gc, region, topLeft,
                   {GdkRectangle{inset, inset, across, 1}, GdkRectangle{inset, inset, 1, down}});
    DrawBevelLines(drawable, gc, region, bottomRight,
                   {GdkRectangle{inset, bottom, across, 1}, GdkRectangle{right, inset, 1, down}});
}

} // namespace

// --- TPanel

TPanel::TPanel(TComponent* owner) : TControl(owner, LayoutFixedNew(true, PlaceChild)) {
    gtk_widget_set_app_paintable(Widget(), TRUE);
    SetColor(m_color);
    g_signal_connect(Widget(), "expose-event", G_CALLBACK(OnPanelExpose), this);
    g_signal_connect_after(Widget(), "realize", G_CALLBACK(OnPanelRealized), nullptr);
}

void TPanel::SetColor(TColor color) {
    m_color = color;
    // The window's background: the toolkit fills every exposed part with it first.
    GdkColor c = ToGdkColor(color);
    gtk_widget_modify_bg(Widget(), GTK_STATE_NORMAL, &c);
}

int32_t TPanel::ClientOffset() const {
    return (m_outer != TBevelCut::None ? 1 : 0) + (m_inner != TBevelCut::None ? 1 : 0);
}

void TPanel::PaintBevels(void* self, const void* region) noexcept {
    auto* panel = static_cast<TPanel*>(self);
    GtkWidget* widget = panel->Widget();
    if (!widget->window)
        return;
    // The panel paints with every server-side repaint of the frame: keep one context.
    if (!panel->m_bevelGc)
        panel->m_bevelGc = gdk_gc_new(widget->window);
    GdkGC* gc = panel->m_bevelGc;
    const auto* exposed = static_cast<const GdkRegion*>(region);
    const int width = widget->allocation.width;
    const int height = widget->allocation.height;
    int inset = 0;
    for (TBevelCut cut : {panel->m_outer, panel->m_inner}) {
        if (cut == TBevelCut::None)
            continue;
        const bool outer = inset == 0 && panel->m_outer != TBevelCut::None;
        const TColor dark = outer ? kBevelShadow : kBevelDarkShadow;
        const TColor light = outer ? kBevelHighlight : kBevelLight;
        if (cut == TBevelCut::Lowered)
            DrawBevel(widget->window, gc, exposed, inset, width, height, dark, light);
        else
            DrawBevel(widget->window, gc, exposed, inset, width, height, light, dark);
        ++inset;
    }
}

TPanel::~TPanel() {
    if (m_bevelGc)
        g_object_unref(m_bevelGc);
}

static TBevelCut ParseBevel(const std::string& name, const std::string& value) {
    if (value == "None")
        return TBevelCut::None;
    if (value == "Lowered")
        return TBevelCut::Lowered;
    if (value == "Raised")
        return TBevelCut::Raised;
    throw EFormError("Unknown bevel \"" + value + "\" of " + name);
}

bool TPanel::SetProperty(std::string_view key, const std::string& value) {
    if (key == "BevelOuter")
        SetBevelOuter(ParseBevel(Name(), value));
    else if (key == "BevelInner")
        SetBevelInner(ParseBevel(Name(), value));
    else if (key == "Color")
        SetColor(ParseColour(value));
    else
        return TControl::SetProperty(key, value);
    return true;
}

// --- TPaintBox

GdkDrawable* TControlCanvas::Drawable() {
    GtkWidget* widget = m_control.Widget();
    if (!gtk_widget_is_drawable(widget))
        return nullptr;
    return widget->window; // a widget without a window draws on its parent's
}

bool TControlCanvas::Direct() const { return !m_control.Painting(); }

bool TControlCanvas::PaintCovers(int32_t x, int32_t y, int32_t width, int32_t height) const {
    const auto* region = static_cast<const GdkRegion*>(m_control.PaintRegion());
    GdkRectangle rect{x, y, width, height};
    return region && gdk_region_rect_in(region, &rect) == GDK_OVERLAP_RECTANGLE_IN;
}

TPoint TControlCanvas::Origin() const {
    const GtkAllocation& rect = m_control.Widget()->allocation;
    return {rect.x, rect.y};
}

TPaintBox::TPaintBox(TComponent* owner) : TControl(owner, gtk_event_box_new()) {
    gtk_event_box_set_visible_window(GTK_EVENT_BOX(Widget()), FALSE);
    gtk_widget_add_events(Widget(), GDK_POINTER_MOTION_MASK);
    g_signal_connect(Widget(), "expose-event", G_CALLBACK(OnPaintBoxExpose), this);
    g_signal_connect(Widget(), "motion-notify-event", G_CALLBACK(OnPaintBoxMotion), this);
    // What it shows is drawn by its handler: a picture, not a container of controls.
    atk_object_set_role(gtk_widget_get_accessible(Widget()), ATK_ROLE_IMAGE);
}

void TPaintBox::Invalidate() { gtk_widget_queue_draw(Widget()); }

void TPaintBox::Update() {
    TControl* parent = Parent();
    if (!parent || !gtk_widget_is_drawable(parent->Widget()))
        return;
    gtk_widget_queue_draw(parent->Widget());
    gdk_window_process_updates(parent->Widget()->window, TRUE);
}

bool TPaintBox::Exposed(void* self, void* region) noexcept {
    auto* box = static_cast<TPaintBox*>(self);
    if (box->OnPaint && region) {
        box->m_paintRegion = region;
        Deliver(box, [&] { box->OnPaint(box); });
        box->m_paintRegion = nullptr;
    }
    return false;
}

bool TPaintBox::Moved(void* self, unsigned state, double x, double y) noexcept {
    auto* box = static_cast<TPaintBox*>(self);
    if (box->OnMouseMove)
        Deliver(box, [&] { box->OnMouseMove(box, ShiftOfGdkState(state), int32_t(x), int32_t(y)); });
    return true; // the move is the paint box's, not the window's
}

bool TPaintBox::BindEvent(std::string_view event, const TPublishedMethod& method, TForm& form) {
    if (event == "OnPaint" && method.Kind == TPublishedMethod::TKind::Notify) {
        OnPaint = method.AsNotify(form);
        return true;
    }
    return TControl::BindEvent(event, method, form);
}
