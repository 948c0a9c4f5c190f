#pragma once
// The Composite overlay window, found without asking for it: asking maps it over the whole
// screen if no one holds it, and a compositor that paints on the root (xcompmgr, compton)
// then shows nothing new to anyone. The overlay exists only while a client holds it; it is
// one of the X server's own windows, which the X-Resource extension lists (QueryTree hides
// it from the root's children).
#include "observers/xcb_connection.h"

// The overlay of the connection's screen while some client holds it, else XCB_NONE (also
// where the server lacks X-Resource 1.2).
xcb_window_t HeldOverlay(const XcbConnection& x);
