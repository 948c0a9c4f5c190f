/*
 * Defines a GtkFixed subtype whose size allocation places every visible child in one pass. Each
 * child starts at its fixed position, shifted by the border, at its requested size. The per-widget
 * place callback may then reshape that rectangle before the child is allocated. LayoutFixedNew
 * registers the type on first use, stores the callback and sets whether the container has its own
 * window.
 */
#include "platform/layout_fixed.h"

namespace {

struct LayoutFixed {
    GtkFixed parent;
    // May be null: the children then keep their fixed position and requested size.
    LayoutPlaceFunc place;
};
struct LayoutFixedClass {
    GtkFixedClass parentClass;
};

GType LayoutFixedType();

void LayoutFixedSizeAllocate(GtkWidget* widget, GtkAllocation* allocation) {
    auto* layout = reinterpret_cast<LayoutFixed*>(widget);
    widget->allocation = *allocation;
    const bool hasWindow = !gtk_widget_get_has_window(widget) ? false : true;
    // Only a realized container with its own window has a GdkWindow to move along with the
    // allocation.
    if (hasWindow && gtk_widget_get_realized(widget))
        gdk_window_move_resize(widget->window, allocation->x, allocation->y, allocation->width,
                               allocation->height);
    const int border = int(gtk_container_get_border_width(GTK_CONTAINER(widget)));
    for (GList* item = GTK_FIXED(widget)->children; item; item = item->next) {
        auto* child = static_cast<GtkFixedChild*>(item->data);
        if (!gtk_widget_get_visible(child->widget))
            continue;
        GtkRequisition requisition;
        gtk_widget_get_child_requisition(child->widget, &requisition);
        // Example: a child at (5, 7) with border 2 and requisition 80×20 starts as (7, 9, 80, 20)
        // before place adjusts it.
        GtkAllocation rect{child->x + border, child->y + border, requisition.width,
                           requisition.height};
        if (layout->place)
            layout->place(child->widget, &rect, allocation->width, allocation->height);
        // Without its own window, children are placed in the parent window's coordinates. The
        // container's origin is therefore added after place has worked in container coordinates.
        if (!hasWindow) {
            rect.x += allocation->x;
            rect.y += allocation->y;
        }
        gtk_widget_size_allocate(child->widget, &rect);
    }
}

void LayoutFixedClassInit(gpointer klass, gpointer) {
    GTK_WIDGET_CLASS(klass)->size_allocate = LayoutFixedSizeAllocate;
}

GType LayoutFixedType() {
    // The type is registered on the first call only; later calls return the cached id.
    static GType type = 0;
    if (!type) {
        const GTypeInfo info{sizeof(LayoutFixedClass), nullptr, nullptr, LayoutFixedClassInit,
                             nullptr, nullptr, sizeof(LayoutFixed), 0, nullptr, nullptr};
        type = g_type_register_static(GTK_TYPE_FIXED, "TamrixLayoutFixed", &info, GTypeFlags(0));
    }
    return type;
}

} // namespace

GtkWidget* LayoutFixedNew(bool hasWindow, LayoutPlaceFunc place) {
    auto* widget = GTK_WIDGET(g_object_new(LayoutFixedType(), nullptr));
    reinterpret_cast<LayoutFixed*>(widget)->place = place;
    gtk_fixed_set_has_window(GTK_FIXED(widget), hasWindow);
    return widget;
}
