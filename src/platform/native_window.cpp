// Apart from control.cpp: the X headers' macros (None, Status) clash with its names.
#include "platform/control.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

uint64_t TControl::NativeWindow() const {
    GtkWidget* widget = Widget();
    if (!gtk_widget_get_realized(widget) || !widget->window)
        return 0;
    return GDK_WINDOW_XID(widget->window);
}
