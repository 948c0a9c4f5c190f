#pragma once
// Internal to the platform layer: a GtkFixed whose children are placed by a callback in
// one allocation pass, so that a child that follows its parent's size (anchored to all
// sides, or filling the client area) is allocated once per change, never first at its
// requested size.
#include <gtk/gtk.h>

// Adjusts rect (in the container's coordinates, set from the child's position and
// requisition) for the container of size width × height.
using LayoutPlaceFunc = void (*)(GtkWidget* child, GtkAllocation* rect, int width, int height);

GtkWidget* LayoutFixedNew(bool hasWindow, LayoutPlaceFunc place);
