#pragma once
// What runs on the display beside the X server, asked on a short connection of its own:
// the screen's refresh rate (RandR), the window manager (_NET_SUPPORTING_WM_CHECK) and the
// compositing manager.
#include "figures/results.h"

#include <optional>
#include <string>

struct DisplayFacts {
    std::optional<double> refreshHz;          // of the first output lit; none when unknown
    std::optional<std::string> windowManager; // none without one that says so
    std::optional<CompositorInfo> compositor; // none when none runs
};

// Raises std::runtime_error when the display cannot be reached.
DisplayFacts ReadDisplayFacts(const std::string& display);
