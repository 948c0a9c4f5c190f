#pragma once
// The compositing manager of a screen: the client owning the selection
// _NET_WM_CM_S<screen>. Its process id comes from the X-Resource extension's client ids,
// else from the owner window's _NET_WM_PID; its name from /proc/PID/comm when the server
// is on this machine, else from the owner window's WM_NAME.
#include "figures/results.h"
#include "observers/xcb_connection.h"

#include <optional>

// The selection's owner window, or XCB_NONE when no compositor runs.
xcb_window_t CompositorOwner(const XcbConnection& x);
// Nothing when no compositor runs.
std::optional<CompositorInfo> FindCompositor(const XcbConnection& x);
