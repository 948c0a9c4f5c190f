/*
 * Implements TControl. A control owns a reference on its toolkit widget, tags the widget so
 * ControlOfWidget can find the control again, and learns its real geometry from the toolkit's
 * size-allocate signal. Bounds set by the program or a form description become positions in the
 * parent's fixed container and size requests; the parent's layout later calls Place through
 * PlaceChild to stretch anchored or client-aligned children. Loaded runs after the description is
 * read, measuring the anchor gaps and hooking the enter-notify handlers. The hint and
 * accessibility setters reapply their state to the widget at once.
 */
#include "platform/control.h"

#include "platform/colour.h"
#include "platform/forms.h"
#include "platform/gtk_support.h"
#include "platform/published.h"
#include "platform/sysutils.h"

#include <algorithm>
#include <sstream>

namespace {

// Key under which the widget stores its TControl pointer; the destructor clears it, so a lookup
// after destruction yields null.
const char* const kControlKey = "tamrix-control";

// Returns FALSE in every case, so the crossing still reaches the widget's other handlers.
gboolean OnEnterNotify(GtkWidget*, GdkEventCrossing* event, gpointer self) {
    auto* control = static_cast<TControl*>(self);
    // A pointer moving between a control's own windows is not an entry into it.
    if (event->detail == GDK_NOTIFY_INFERIOR || !control->OnMouseEnter)
        return FALSE;
    Deliver(control, [&] { control->OnMouseEnter(control); });
    return FALSE;
}

void OnSizeAllocate(GtkWidget*, GtkAllocation* rect, gpointer self) {
    TControl::SizeAllocated(self, rect->x, rect->y, rect->width, rect->height);
}

} // namespace

// The sink takes ownership of a new widget's floating reference, so the widget survives removal
// from a container in SetParent; the destructor drops it. Connected after the default handler, so
// Allocated sees the allocation the widget keeps.
TControl::TControl(TComponent* owner, GtkWidget* widget) : TComponent(owner), m_widget(widget) {
    g_object_ref_sink(m_widget);
    g_object_set_data(G_OBJECT(m_widget), kControlKey, this);
    g_signal_connect_after(m_widget, "size-allocate", G_CALLBACK(OnSizeAllocate), this);
}

// Handlers are matched by this control as their data and disconnected before the references are
// dropped, so no signal reaches a destroyed control; the hooked widgets lose the extra references
// HookEvents took.
TControl::~TControl() {
    for (GtkWidget* widget : m_hookedWidgets) {
        g_signal_handlers_disconnect_matched(widget, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                             this);
        g_object_unref(widget);
    }
    g_signal_handlers_disconnect_matched(m_widget, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                         this);
    g_object_set_data(G_OBJECT(m_widget), kControlKey, nullptr);
    g_object_unref(m_widget);
}

TControl* ControlOfWidget(GtkWidget* widget) {
    return static_cast<TControl*>(g_object_get_data(G_OBJECT(widget), kControlKey));
}

// Layout callback for containers; a widget that no control wraps keeps the rectangle the container
// chose.
void PlaceChild(GtkWidget* child, GtkAllocation* rect, int parentWidth, int parentHeight) {
    if (TControl* control = ControlOfWidget(child))
        control->Place(rect->x, rect->y, rect->width, rect->height, parentWidth, parentHeight);
}

// Giving the current parent again does nothing; a null parent, or one without a client container,
// throws EFormError.
void TControl::SetParent(TControl* parent) {
    if (parent == m_parent)
        return;
    if (!parent || !parent->ClientWidget())
        throw EFormError("Control " + Name() + " cannot be placed on " +
                         (parent ? parent->Name() : std::string("nothing")));
    // The old container's removal drops its reference only; the constructor's reference keeps the
    // widget alive until it is put into the new one.
    if (m_parent)
        gtk_container_remove(GTK_CONTAINER(m_parent->ClientWidget()), m_widget);
    m_parent = parent;
    gtk_fixed_put(GTK_FIXED(parent->ClientWidget()), m_widget, m_left, m_top);
    gtk_widget_show(m_widget);
    // Reapplied because, with ParentShowHint, the hint now follows the new parent.
    ApplyHintState();
}

// Width and height reach the toolkit only as a size request; the size it actually gives comes back
// through Allocated.
void TControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    if (m_parent)
        gtk_fixed_move(GTK_FIXED(m_parent->ClientWidget()), m_widget, m_left, m_top);
    ApplySizeRequest();
}

void TControl::ApplySizeRequest() {
    // A control stretched by its parent asks for only 1×1, since Place computes its size;
    // otherwise -1 lets the toolkit choose, and m_autoSize wins over m_autoHeight.
    if (m_anchors & (akRight | akBottom) || m_align == TAlign::Client) {
        // Sized by the parent's layout; asking for nothing keeps the window's minimum
        // size independent of this control.
        gtk_widget_set_size_request(m_widget, 1, 1);
        return;
    }
    if (m_autoSize)
        gtk_widget_set_size_request(m_widget, -1, -1);
    else
        gtk_widget_set_size_request(m_widget, m_width, m_autoHeight ? -1 : m_height);
}

void TControl::Loaded() {
    // Anchored edges keep the distances they have in the description.
    if (m_parent) {
        // Example: client width 400, left 10, width 100 gives a gap of 290; when the parent grows
        // to 500, Place gives width 500 - 10 - 290 = 200.
        m_rightGap = m_parent->ClientWidth() - (m_left + m_width);
        m_bottomGap = m_parent->ClientHeight() - (m_top + m_height);
    }
    // Reapplied because the anchors and alignment read from the description decide whether the
    // control asks for 1×1.
    ApplySizeRequest();
    HookEvents();
}

// Runs once per control; EnterWidgets is virtual, so a control whose parts have their own windows
// can list them all.
void TControl::HookEvents() {
    if (m_eventsHooked)
        return;
    m_eventsHooked = true;
    m_hookedWidgets = EnterWidgets();
    for (GtkWidget* widget : m_hookedWidgets) {
        // Held as the control's own widget is: the toolkit frees a destroyed window's
        // children, which may happen before the control ends (another client's doing).
        g_object_ref(widget);
        gtk_widget_add_events(widget, GDK_ENTER_NOTIFY_MASK);
        g_signal_connect(widget, "enter-notify-event", G_CALLBACK(OnEnterNotify), this);
    }
}

void TControl::Place(int& x, int& y, int& width, int& height, int parentWidth, int parentHeight) {
    // Client alignment ignores the bounds and fills the parent's area inside ClientOffset on every
    // side: a 200×100 area with offset 2 gives (2, 2) and 196×96.
    if (m_align == TAlign::Client) {
        const int inset = m_parent ? m_parent->ClientOffset() : 0;
        x = y = inset;
        width = parentWidth - 2 * inset;
        height = parentHeight - 2 * inset;
    } else {
        x = m_left;
        y = m_top;
        if (m_anchors & akRight)
            width = parentWidth - m_left - m_rightGap;
        if (m_anchors & akBottom)
            height = parentHeight - m_top - m_bottomGap;
    }
    // Clamped when the parent shrinks below the gaps: parent width 250 with left 10 and gap 290
    // would give -50.
    width = std::max(width, 0);
    height = std::max(height, 0);
}

void TControl::SizeAllocated(void* self, int32_t left, int32_t top, int32_t width,
                             int32_t height) noexcept {
    static_cast<TControl*>(self)->Allocated(left, top, width, height);
}

void TControl::Allocated(int32_t left, int32_t top, int32_t width, int32_t height) {
    // The first allocation always counts as a resize, so OnResize fires once even when the size
    // equals the one from SetBounds; later, a pure move raises nothing.
    const bool resized = !m_allocatedOnce || width != m_width || height != m_height;
    m_allocatedOnce = true;
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    if (resized && OnResize)
        Deliver(this, [&] { OnResize(this); });
}

void TControl::SetHint(std::string hint) {
    m_hint = std::move(hint);
    // An empty hint passes null to remove the tooltip text; ApplyHintState then sets has-tooltip
    // to match the hint setting.
    gtk_widget_set_tooltip_text(m_widget, m_hint.empty() ? nullptr : m_hint.c_str());
    ApplyHintState();
    ApplyAccessibility();
}

void TControl::SetAccessibleName(std::string name) {
    m_accessibleName = std::move(name);
    ApplyAccessibility();
}

std::vector<AtkObject*> TControl::AccessibleObjects() const {
    return {gtk_widget_get_accessible(m_widget)};
}

// Empty values are skipped, so the accessible object keeps whatever name or description it already
// has.
void TControl::ApplyAccessibility() {
    for (AtkObject* object : AccessibleObjects()) {
        if (!m_accessibleName.empty())
            atk_object_set_name(object, m_accessibleName.c_str());
        if (!m_hint.empty())
            atk_object_set_description(object, m_hint.c_str());
    }
}

void TControl::SetShowHint(bool show) {
    m_showHint = show;
    m_parentShowHint = false;
    ApplyHintState();
}

void TControl::SetParentShowHint(bool follow) {
    m_parentShowHint = follow;
    ApplyHintState();
}

// Follows parents up the chain while each has ParentShowHint set; a control without a parent uses
// its own flag.
bool TControl::HintActive() const {
    if (m_parentShowHint && m_parent)
        return m_parent->HintActive();
    return m_showHint;
}

void TControl::ApplyHintState() {
    // Setting a tooltip text switches it on in the toolkit; keep it to our setting.
    gtk_widget_set_has_tooltip(m_widget, HintActive() && !m_hint.empty());
}

// StrToInt's conversion error is rethrown as EFormError naming the property.
int32_t ParseInteger(std::string_view key, const std::string& value) {
    try {
        return StrToInt(value);
    } catch (const EConvertError&) {
        throw EFormError("Property " + std::string(key) + " needs an integer, not \"" + value +
                         "\"");
    }
}

// Splits on ';' with no trimming: "Left;;Top" gives three items, the middle one empty, and an
// empty value gives none.
std::vector<std::string> ParseList(const std::string& value) {
    std::vector<std::string> items;
    std::string item;
    std::istringstream in(value);
    while (std::getline(in, item, ';'))
        items.push_back(item);
    return items;
}

bool TControl::SetProperty(std::string_view key, const std::string& value) {
    // Each bounds key changes one coordinate and keeps the other three, so any order of keys gives
    // the same bounds. ShowHint is on only for the exact text "true".
    if (key == "Left")
        SetBounds(ParseInteger(key, value), m_top, m_width, m_height);
    else if (key == "Top")
        SetBounds(m_left, ParseInteger(key, value), m_width, m_height);
    else if (key == "Width")
        SetBounds(m_left, m_top, ParseInteger(key, value), m_height);
    else if (key == "Height")
        SetBounds(m_left, m_top, m_width, ParseInteger(key, value));
    else if (key == "Hint")
        SetHint(value);
    else if (key == "AccessibleName")
        SetAccessibleName(value);
    else if (key == "ShowHint")
        SetShowHint(value == "true");
    else if (key == "TabOrder")
        SetTabOrder(ParseInteger(key, value));
    else if (key == "Align") {
        if (value == "Client")
            SetAlign(TAlign::Client);
        else if (value == "None")
            SetAlign(TAlign::None);
        else
            throw EFormError("Unknown alignment \"" + value + "\" of " + Name());
    } else if (key == "Anchors") {
        // The listed sides replace the default left and top; an empty value leaves no anchors at
        // all.
        TAnchors anchors = 0;
        for (const std::string& side : ParseList(value)) {
            if (side == "Left")
                anchors |= akLeft;
            else if (side == "Top")
                anchors |= akTop;
            else if (side == "Right")
                anchors |= akRight;
            else if (side == "Bottom")
                anchors |= akBottom;
            else
                throw EFormError("Unknown anchor \"" + side + "\" of " + Name());
        }
        // The size request follows the new anchors only when ApplySizeRequest next runs, as in
        // Loaded or SetBounds.
        SetAnchors(anchors);
    } else
        return false;
    return true;
}

bool TControl::BindEvent(std::string_view event, const TPublishedMethod& method, TForm& form) {
    using Kind = TPublishedMethod::TKind;
    // An event is bound only when the method's kind matches the handler's signature; a mismatch
    // returns false, like an unknown event.
    if (event == "OnMouseEnter" && method.Kind == Kind::Notify)
        OnMouseEnter = method.AsNotify(form);
    else if (event == "OnResize" && method.Kind == Kind::Notify)
        OnResize = method.AsNotify(form);
    else if (event == "OnMouseMove" && method.Kind == Kind::MouseMove)
        OnMouseMove = method.AsMouseMove(form);
    else
        return false;
    return true;
}

// Mod1 is taken as Alt; state bits without a TShiftFlag counterpart are dropped.
unsigned ShiftOfGdkState(unsigned state) {
    TShiftState shift = 0;
    if (state & GDK_SHIFT_MASK)
        shift |= uint32_t(TShiftFlag::Shift);
    if (state & GDK_CONTROL_MASK)
        shift |= uint32_t(TShiftFlag::Control);
    if (state & GDK_MOD1_MASK)
        shift |= uint32_t(TShiftFlag::Alt);
    if (state & GDK_BUTTON1_MASK)
        shift |= uint32_t(TShiftFlag::Left);
    if (state & GDK_BUTTON2_MASK)
        shift |= uint32_t(TShiftFlag::Middle);
    if (state & GDK_BUTTON3_MASK)
        shift |= uint32_t(TShiftFlag::Right);
    return shift;
}

uint32_t ParseColour(const std::string& value) {
    if (value == "silver")
        return clSilver;
    if (value.size() == 7 && value[0] == '$') {
        try {
            size_t used = 0;
            // Six hex digits after '$', read by the $BBGGRR rule: "$0000FF" gives red.
            const unsigned long colour = std::stoul(value.substr(1), &used, 16);
            // Rejects a body with trailing non-hex text, such as "$12345G", where parsing stops
            // after 5 characters; a body with no hex digits throws and is caught, so both end in
            // the error below.
            if (used == 6)
                return uint32_t(colour);
        } catch (const std::exception&) {
        }
    }
    throw EFormError("Unknown colour \"" + value + "\"");
}
