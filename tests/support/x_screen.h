#pragma once
// An Xvfb of the test's own, on a display number it picks itself, with a compositing
// manager started on it if asked; both stopped when it goes. For tests of the sweep's
// observers under real compositors.
#include "support/child_process.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A deadline only a hang reaches.
bool WaitFor(const std::function<bool()>& done, int seconds = 120);
// This process's environment with DISPLAY set to display (left out when empty).
std::vector<std::string> EnvironmentFor(const std::string& display);
bool Installed(const std::string& program);

struct XScreen {
    explicit XScreen(std::vector<std::string> compositor = {},
                     const std::string& size = "1280x1024x24");
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;
    // Starts the compositor (after an earlier one has gone); whether it took the selection.
    bool StartCompositor(const std::vector<std::string>& compositor);

    std::unique_ptr<Child> server, manager;
    std::string display; // empty when it did not start
    bool composited = false;
};
