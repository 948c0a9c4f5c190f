// Saves the X screen, or a part of it, as a PNG: screenshot OUTPUT.png [X Y WIDTH HEIGHT]
// (display from DISPLAY).
// screenshot --check only tells by its exit status whether the display can be reached;
// screenshot --composited whether a compositing manager has taken the screen.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv) || (argc != 2 && argc != 6)) {
        std::fprintf(stderr, "usage: screenshot OUTPUT.png [X Y WIDTH HEIGHT] (needs an X display)\n");
        return 2;
    }
    if (g_strcmp0(argv[1], "--check") == 0)
        return 0;
    if (g_strcmp0(argv[1], "--composited") == 0) {
        // The owner of _NET_WM_CM_S<screen> is the compositor, once it has redirected it.
        Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
        gchar* selection = g_strdup_printf("_NET_WM_CM_S%d", DefaultScreen(display));
        const bool owned = XGetSelectionOwner(display, XInternAtom(display, selection, False)) != 0;
        g_free(selection);
        return owned ? 0 : 1;
    }
    GdkWindow* root = gdk_get_default_root_window();
    int x = 0, y = 0, width = 0, height = 0;
    gdk_drawable_get_size(root, &width, &height);
    if (argc == 6) {
        x = std::atoi(argv[2]);
        y = std::atoi(argv[3]);
        width = std::atoi(argv[4]);
        height = std::atoi(argv[5]);
    }
    GdkPixbuf* shot = gdk_pixbuf_get_from_drawable(nullptr, root, nullptr, x, y, 0, 0, width, height);
    GError* error = nullptr;
    const bool saved = shot && gdk_pixbuf_save(shot, argv[1], "png", &error, nullptr);
    if (!saved)
        std::fprintf(stderr, "screenshot: %s\n", error ? error->message : "cannot read the screen");
    g_clear_error(&error);
    if (shot)
        g_object_unref(shot);
    return saved ? 0 : 1;
}
