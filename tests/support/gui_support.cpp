/*
 * Drives the application's real GTK loop from tests, reads drawn pixels back from the X server,
 * sends real pointer and keyboard input through XTest, and answers message boxes. RunUntil and
 * RunFor run the loop pass by pass against a deadline; Settle makes the X server and the loop
 * catch up before a test looks at anything. The input helpers flush each XTest event to the
 * server, and the typing helpers settle after each step so that keys are handled one at a time.
 * ReportAnswer arms a GLib timeout that watches for a shown message dialog and presses the chosen
 * key into it.
 */
#include "support/gui_test.h"

#include "platform/application.h"
#include "platform/control.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/extensions/XTest.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

// Does nothing but keep firing; each firing wakes a pass of the loop that would otherwise block.
gboolean Wake(gpointer) { return G_SOURCE_CONTINUE; }

Display* XDisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

void Flush() { XFlush(XDisplay()); }

} // namespace

bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
    const guint wake = g_timeout_add(5, Wake, nullptr);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // done is checked before any pass, so a condition that already holds returns without running
    // the loop.
    bool result = done();
    while (!result && Clock::now() < deadline) {
        Application->RunPass();
        result = done();
    }
    g_source_remove(wake);
    return result;
}

void RunFor(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    // The deadline is 1000 ms beyond end, so RunUntil returns because end has passed and not
    // because of its timeout: with ms = 100 the loop runs about 100 ms against a deadline of 1100
    // ms.
    RunUntil([&] { return Clock::now() >= end; }, ms + 1000);
}

void Settle() {
    gdk_flush();
    XSync(XDisplay(), False);
    // Handling one batch of events can send further requests whose replies and events come back
    // only after another sync, so three rounds of dispatching and syncing are run.
    for (int i = 0; i < 3; ++i) {
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        XSync(XDisplay(), False);
    }
}

unsigned long RequestsIssued() {
    // XNextRequest gives the serial the next request will get, so one less is the number issued so
    // far.
    return XNextRequest(GDK_DISPLAY_XDISPLAY(gdk_display_get_default())) - 1;
}

Pixels ReadPixels(GdkDrawable* drawable, TRect rect) {
    Pixels result;
    result.width = rect.right - rect.left;
    result.height = rect.bottom - rect.top;
    gdk_flush();
    GdkPixbuf* shot = gdk_pixbuf_get_from_drawable(nullptr, drawable, gdk_colormap_get_system(),
                                                   rect.left, rect.top, 0, 0, result.width,
                                                   result.height);
    // A failed capture returns an empty Pixels with width and height 0.
    if (!shot)
        return {};
    // Rows may be padded and a pixel may carry an alpha channel, so each pixel is addressed
    // through the row stride and the channel count, and only the first three channels are read.
    const int stride = gdk_pixbuf_get_rowstride(shot);
    const int channels = gdk_pixbuf_get_n_channels(shot);
    const guchar* data = gdk_pixbuf_get_pixels(shot);
    result.colours.reserve(size_t(result.width) * result.height);
    for (int y = 0; y < result.height; ++y)
        for (int x = 0; x < result.width; ++x) {
            const guchar* p = data + y * stride + x * channels;
            result.colours.push_back(RGBToColor(p[0], p[1], p[2]));
        }
    g_object_unref(shot);
    return result;
}

TPoint ScreenOrigin(const TControl& control) {
    GtkWidget* widget = control.Widget();
    GdkWindow* window = gtk_widget_get_parent_window(widget);
    // A widget without a parent is the top-level window itself, so its own window is used and no
    // allocation offset is added.
    if (!gtk_widget_get_parent(widget))
        window = widget->window;
    int x = 0, y = 0;
    gdk_window_get_origin(window, &x, &y);
    if (gtk_widget_get_parent(widget)) {
        // A child's allocation is relative to its parent window: with that window at (200,100) and
        // an allocation at (10,20), the origin is (210,120).
        x += widget->allocation.x;
        y += widget->allocation.y;
    }
    return {x, y};
}

void MovePointer(int x, int y) {
    XTestFakeMotionEvent(XDisplay(), -1, x, y, CurrentTime);
    Flush();
}

void Click(int x, int y) {
    MovePointer(x, y);
    // Settling between the move and the press lets the client see the pointer arrive before button
    // 1 goes down.
    Settle();
    XTestFakeButtonEvent(XDisplay(), 1, True, CurrentTime);
    XTestFakeButtonEvent(XDisplay(), 1, False, CurrentTime);
    Flush();
}

void PressKey(unsigned keysym) {
    Display* display = XDisplay();
    const KeyCode code = XKeysymToKeycode(display, keysym);
    // If level 0 of the key does not produce keysym, the symbol needs Shift: 'A' shares its key
    // with 'a', so Shift_L is held around the press.
    const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != keysym;
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    if (shifted)
        XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (shifted)
        XTestFakeKeyEvent(display, shift, False, CurrentTime);
    Flush();
}

void PressKeyWith(unsigned modifier, unsigned keysym) {
    Display* display = XDisplay();
    const KeyCode held = XKeysymToKeycode(display, modifier);
    XTestFakeKeyEvent(display, held, True, CurrentTime);
    PressKey(keysym);
    XTestFakeKeyEvent(display, held, False, CurrentTime);
    Flush();
}

void FocusWidget(GtkWidget* widget) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
    // Without a window manager nobody hands out the focus: take it.
    XSetInputFocus(XDisplay(), GDK_WINDOW_XID(toplevel->window), RevertToParent, CurrentTime);
    Settle();
    gtk_widget_grab_focus(widget);
    Settle();
}

void TypeText(const std::string& text) {
    for (char c : text) {
        // The keysyms of printable Latin-1 characters equal their character codes, so the byte is
        // used as the keysym after widening it as unsigned char.
        PressKey(c == ' ' ? XK_space : unsigned(static_cast<unsigned char>(c)));
        Settle();
    }
}

void PasteText(GtkWidget* entry, const std::string& text) {
    FocusWidget(entry);
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.data(),
                           gint(text.size()));
    // Selecting everything first makes Ctrl+V replace the old text in one paste.
    SelectAll(entry);
    PressKeyWith(XK_Control_L, XK_v);
    Settle();
}

void SelectAll(GtkWidget* entry) {
    gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
    Settle();
}

std::string Hex(TColor colour) {
    // The longest text, "(255,255,255)", is 13 characters plus the terminator, so 16 bytes are
    // enough.
    char text[16];
    std::snprintf(text, sizeof text, "(%d,%d,%d)", Red(colour), Green(colour), Blue(colour));
    return text;
}

ReportAnswer::ReportAnswer(unsigned keysym, bool alt) : key(keysym), withAlt(alt) {}

ReportAnswer::~ReportAnswer() {
    // A timeout still pending is removed, so that it cannot fire with a pointer to a destroyed
    // ReportAnswer.
    if (source)
        g_source_remove(source);
}

namespace {
gboolean LookForReport(gpointer self) {
    auto* answer = static_cast<ReportAnswer*>(self);
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* box = nullptr;
    // When several message dialogs are drawable, the last one in the list is taken.
    for (GList* w = windows; w; w = w->next)
        if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_is_drawable(GTK_WIDGET(w->data)))
            box = GTK_WIDGET(w->data);
    g_list_free(windows);
    if (!box)
        return G_SOURCE_CONTINUE;
    answer->title = gtk_window_get_title(GTK_WINDOW(box));
    gchar* text = nullptr;
    g_object_get(box, "text", &text, nullptr);
    answer->message = text ? text : "";
    g_free(text);
    // source is cleared before returning G_SOURCE_REMOVE, because GLib drops the source then and
    // the destructor must not remove it a second time.
    answer->source = 0;
    answer->answered = true;
    FocusWidget(box);
    if (answer->withAlt)
        PressKeyWith(XK_Alt_L, answer->key);
    else
        PressKey(answer->key);
    return G_SOURCE_REMOVE;
}
} // namespace

// The check runs every 50 ms, but only while the loop runs, for example inside RunUntil.
void ReportAnswer::Arm() { source = g_timeout_add(50, LookForReport, this); }
