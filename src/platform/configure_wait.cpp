#include "platform/configure_wait.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct Watched {
    GtkWindow* window;
    int64_t waitSince; // monotonic nanoseconds; 0 while it waits for no notify
};

std::vector<Watched>& WatchedWindows() {
    static std::vector<Watched> windows;
    return windows;
}

struct NotifyLookup {
    Window window;
    bool found;
};

// Looks at every event queued on the connection and takes none.
Bool NoteConfigureNotify(Display*, XEvent* event, XPointer lookup) {
    auto* wanted = reinterpret_cast<NotifyLookup*>(lookup);
    if (event->type == ConfigureNotify && event->xconfigure.window == wanted->window)
        wanted->found = true;
    return False;
}

bool NotifyQueued(Display* display, Window window) {
    NotifyLookup lookup{window, false};
    XEvent unused;
    XCheckIfEvent(display, &unused, NoteConfigureNotify, reinterpret_cast<XPointer>(&lookup));
    return lookup.found;
}

// Sends the window one ConfigureNotify with its geometry on the server for each request
// the toolkit still counts.
void SendRealGeometry(Display* display, Window window, int notifies) {
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth))
        return;
    XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xconfigure.type = ConfigureNotify;
    event.xconfigure.display = display;
    event.xconfigure.event = window;
    event.xconfigure.window = window;
    event.xconfigure.x = x;
    event.xconfigure.y = y;
    event.xconfigure.width = int(width);
    event.xconfigure.height = int(height);
    event.xconfigure.border_width = int(border);
    for (int i = 0; i < notifies; ++i)
        XSendEvent(display, window, False, StructureNotifyMask, &event);
    XFlush(display);
}

void Release(Watched& watched, int64_t now) {
    GtkWidget* widget = GTK_WIDGET(watched.window);
    const int waiting = watched.window->configure_request_count;
    if (waiting == 0 || !gtk_widget_get_realized(widget)) {
        watched.waitSince = 0;
        return;
    }
    if (watched.waitSince == 0) {
        watched.waitSince = now;
        return;
    }
    if (now - watched.waitSince < kConfigureWaitBound)
        return;
    Display* display = GDK_WINDOW_XDISPLAY(widget->window);
    const Window xid = GDK_WINDOW_XID(widget->window);
    // After the round trip, every notify the server sent for earlier requests is queued.
    gdk_error_trap_push();
    XSync(display, False);
    gdk_error_trap_pop();
    if (NotifyQueued(display, xid))
        return; // on its way: the loop delivers it
    // The window may be gone from the server, destroyed by another client.
    gdk_error_trap_push();
    SendRealGeometry(display, xid, waiting);
    gdk_error_trap_pop();
    watched.waitSince = 0;
}

} // namespace

void WatchConfigureWaits(GtkWidget* window) {
    WatchedWindows().push_back({GTK_WINDOW(window), 0});
}

void UnwatchConfigureWaits(GtkWidget* window) {
    std::erase_if(WatchedWindows(),
                  [window](const Watched& w) { return GTK_WIDGET(w.window) == window; });
}

void ReleaseStalledConfigureWaits(int64_t now) {
    for (Watched& watched : WatchedWindows())
        Release(watched, now);
}
