#pragma once
// A few properties of a window, read on an observer's connection; each is nothing where
// the window or the property is not there.
#include "observers/xcb_connection.h"

#include <cstdint>
#include <optional>
#include <string>

// A 32-bit CARDINAL or WINDOW property's first value.
std::optional<int64_t> CardinalProperty(const XcbConnection& x, xcb_window_t window,
                                        xcb_atom_t property, xcb_atom_t type = XCB_ATOM_CARDINAL);
// _NET_WM_NAME, else WM_NAME, in UTF-8 (WM_NAME of type STRING is Latin-1).
std::optional<std::string> WindowName(const XcbConnection& x, xcb_window_t window);
