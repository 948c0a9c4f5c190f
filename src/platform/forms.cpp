/*
 * Wraps a toolkit top-level window holding a fixed-layout client container, which places children
 * through PlaceChild. The constructor connects the window's expose, motion, delete and destroy
 * signals to the static handlers, passing the form as their data. Load reads the description, lets
 * the subclass link its references, calls Loaded on every component within one StartTogether
 * scope, then builds the tab order and runs OnCreate. Closing hides the window and ends the
 * application for its main form. The destructor removes the components before it disconnects and
 * destroys the window.
 */
#include "platform/forms.h"

#include "platform/application.h"
#include "platform/configure_wait.h"
#include "platform/form_reader.h"
#include "platform/gtk_support.h"
#include "platform/layout_fixed.h"
#include "platform/resources.h"
#include "platform/timer.h"

#include <algorithm>
#include <cctype>

namespace {

// The window is passed on only when the expose belongs to the top-level's own GDK window, so
// exposes of child windows arrive as null and Exposed ignores them.
gboolean OnWindowExpose(GtkWidget* widget, GdkEventExpose* event, gpointer self) {
    return TForm::Exposed(self, event->window == widget->window ? event->window : nullptr);
}

// Motion is filtered the same way, so a move inside a child window reaches Moved as null.
gboolean OnWindowMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self) {
    return TForm::Moved(self, event->window == widget->window ? event->window : nullptr,
                        event->state, event->x, event->y);
}

// Closing returns true, which stops the toolkit's default delete handling from destroying the
// window.
gboolean OnWindowDelete(GtkWidget*, GdkEvent*, gpointer self) { return TForm::Closing(self); }
void OnWindowDestroy(GtkWidget*, gpointer self) { TForm::Destroyed(self); }

// Each byte goes through unsigned char so that std::toupper never sees a negative value;
// "TPlayground" becomes "TPLAYGROUND".
std::string UpperCase(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return upper;
}

} // namespace

TForm::TForm(TComponent* owner)
    : TControl(owner, gtk_window_new(GTK_WINDOW_TOPLEVEL)),
      m_client(LayoutFixedNew(false, PlaceChild)) {
    GtkWidget* window = Widget();
    gtk_container_add(GTK_CONTAINER(window), m_client);
    gtk_widget_show(m_client);
    // Without this mask the window would get no motion-notify events, and OnMouseMove would never
    // fire.
    gtk_widget_add_events(window, GDK_POINTER_MOTION_MASK);
    g_signal_connect(window, "expose-event", G_CALLBACK(OnWindowExpose), this);
    g_signal_connect(window, "motion-notify-event", G_CALLBACK(OnWindowMotion), this);
    g_signal_connect(window, "delete-event", G_CALLBACK(OnWindowDelete), this);
    g_signal_connect(window, "destroy", G_CALLBACK(OnWindowDestroy), this);
    WatchConfigureWaits(window);
}

TForm::~TForm() {
    // Controls go first: they disconnect from their widgets while those still exist.
    DestroyComponents();
    // Every handler connected with this form as its data is removed before the widget is
    // destroyed, so the destroy signal cannot reach Destroyed for a form that is already being
    // torn down.
    g_signal_handlers_disconnect_matched(Widget(), G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                         this);
    UnwatchConfigureWaits(Widget());
    gtk_widget_destroy(Widget());
}

// A window with no title gives an empty caption.
std::string TForm::Caption() const {
    const char* title = gtk_window_get_title(GTK_WINDOW(Widget()));
    return title ? title : "";
}

void TForm::SetCaption(const std::string& caption) {
    gtk_window_set_title(GTK_WINDOW(Widget()), caption.c_str());
}

// Both minimums are stored so that setting one from the description keeps the other, as
// SetProperty relies on.
void TForm::SetMinSize(int32_t width, int32_t height) {
    m_minWidth = width;
    m_minHeight = height;
    GdkGeometry hints{};
    hints.min_width = width;
    hints.min_height = height;
    gtk_window_set_geometry_hints(GTK_WINDOW(Widget()), nullptr, &hints, GDK_HINT_MIN_SIZE);
}

void TForm::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
    TControl::SetBounds(left, top, width, height);
    // Clearing the size request lets the user shrink the window below the bounds. The default size
    // applies to the first showing, and gtk_window_resize is needed once the window is realized.
    gtk_widget_set_size_request(Widget(), -1, -1);
    gtk_window_set_default_size(GTK_WINDOW(Widget()), width, height);
    gtk_window_move(GTK_WINDOW(Widget()), left, top);
    if (gtk_widget_get_realized(Widget()))
        gtk_window_resize(GTK_WINDOW(Widget()), width, height);
}

void TForm::Show() {
    GtkWindow* window = GTK_WINDOW(Widget());
    // Centring happens only on the way from hidden to shown, so showing an already visible window
    // does not move it. On a 1920×1080 screen an 800×600 form goes to (560, 240).
    if (m_position == TPosition::DesktopCenter && !Visible()) {
        // The desktop is the rectangle around all monitors, that is the whole screen.
        GdkScreen* screen = gtk_window_get_screen(window);
        const int left = (gdk_screen_get_width(screen) - Width()) / 2;
        const int top = (gdk_screen_get_height(screen) - Height()) / 2;
        gtk_window_move(window, left, top);
    }
    gtk_widget_show(Widget());
}

void TForm::Hide() { gtk_widget_hide(Widget()); }

bool TForm::Visible() const { return gtk_widget_get_visible(Widget()); }

std::string FormDescriptionOf(const TForm& form) { return FormDescriptionOf(form.ClassName()); }

std::string FormDescriptionOf(std::string_view className) {
    const std::string name = UpperCase(className);
    if (auto text = FindResource("forms/" + name))
        return *text;
    throw EResNotFound("Form description \"" + name + "\" of class " +
                       std::string(className) + " not found");
}

void TForm::Load() {
    std::string description;
    try {
        // With RequireDerivedFormResource off, a missing resource leaves the description empty;
        // the form is then built without reading it, but linking, Loaded and OnCreate still run.
        description = FormDescriptionOf(*this);
    } catch (const EResNotFound&) {
        if (RequireDerivedFormResource)
            throw;
    }
    if (!description.empty())
        ReadFormDescription(*this, description);
    LinkComponents();
    {
        const TTimer::StartTogether together; // the description's clocks tick together
        for (const auto& component : Components())
            component->Loaded();
    }
    // The form's own Loaded runs after the scope has closed, once every component has been loaded.
    TControl::Loaded();
    BuildTabOrder();
    if (OnCreate)
        OnCreate(this);
}

void TForm::BuildTabOrder() {
    // Only direct children of the form that have a TabOrder of at least 0 and can take focus join
    // the chain.
    std::vector<TControl*> controls;
    for (const auto& component : Components())
        if (auto* control = dynamic_cast<TControl*>(component.get()))
            if (control->Parent() == this && control->TabOrder() >= 0 && control->CanFocus())
                controls.push_back(control);
    // A stable sort keeps components with equal TabOrder in creation order: orders 2, 0, 2 give
    // the chain second, first, third.
    std::stable_sort(controls.begin(), controls.end(),
                     [](TControl* a, TControl* b) { return a->TabOrder() < b->TabOrder(); });
    GList* chain = nullptr;
    for (TControl* control : controls)
        chain = g_list_append(chain, control->Widget());
    gtk_container_set_focus_chain(GTK_CONTAINER(m_client), chain);
    // Only the list is freed; the widgets it pointed at belong to their controls.
    g_list_free(chain);
}

bool TForm::SetProperty(std::string_view key, const std::string& value) {
    if (key == "Caption")
        SetCaption(value);
    else if (key == "MinWidth")
        SetMinSize(ParseInteger(key, value), m_minHeight);
    else if (key == "MinHeight")
        SetMinSize(m_minWidth, ParseInteger(key, value));
    else if (key == "Position") {
        // An unknown position raises its own error rather than returning false, so the message
        // names the bad value and not an unknown property.
        if (value == "DesktopCenter")
            m_position = TPosition::DesktopCenter;
        else if (value == "Designed")
            m_position = TPosition::Designed;
        else
            throw EFormError("Unknown position \"" + value + "\" of " + Name());
    } else
        return TControl::SetProperty(key, value);
    return true;
}

bool TForm::BindEvent(std::string_view event, const TPublishedMethod& method, TForm& form) {
    // OnCreate and OnPaint take only notify handlers. Any other event, or a handler of the wrong
    // kind, goes to TControl, whose false return the reader reports as a handler that does not
    // fit.
    if (event == "OnCreate" && method.Kind == TPublishedMethod::TKind::Notify)
        OnCreate = method.AsNotify(form);
    else if (event == "OnPaint" && method.Kind == TPublishedMethod::TKind::Notify)
        OnPaint = method.AsNotify(form);
    else
        return TControl::BindEvent(event, method, form);
    return true;
}

bool TForm::Exposed(void* self, void* window) noexcept {
    auto* form = static_cast<TForm*>(self);
    // Only paints of the window itself; its controls with windows paint on their own.
    if (window && form->OnPaint)
        Deliver(form, [&] { form->OnPaint(form); });
    return false;
}

bool TForm::Moved(void* self, void* window, unsigned state, double x, double y) noexcept {
    auto* form = static_cast<TForm*>(self);
    // A move over a control arrives here by propagation; it is the control's, not ours.
    if (!window)
        return false;
    // Only direct children are tested. A control at x 10 with width 50 covers x 10 to 59, so a
    // move at 60 is the form's.
    for (const auto& component : form->Components()) {
        auto* control = dynamic_cast<TControl*>(component.get());
        if (!control || control->Parent() != form)
            continue;
        const GtkAllocation& rect = control->Widget()->allocation;
        if (x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height)
            return false; // over a windowless control such as a label
    }
    if (form->OnMouseMove)
        Deliver(form,
                [&] { form->OnMouseMove(form, ShiftOfGdkState(state), int32_t(x), int32_t(y)); });
    return false;
}

bool TForm::Closing(void* self) noexcept {
    auto* form = static_cast<TForm*>(self);
    // The form hides rather than being destroyed; a form that is not the main form can simply be
    // shown again.
    form->Hide();
    if (Application && Application->MainForm() == form)
        Application->Terminate();
    return true; // the window stays until the application releases it
}

void TForm::Destroyed(void* self) noexcept {
    // Only another client destroys the window while the form lives (the form's own end
    // disconnects first): it is closed, and nothing more can be shown in it.
    auto* form = static_cast<TForm*>(self);
    if (Application && Application->MainForm() == form)
        Application->Terminate();
}
