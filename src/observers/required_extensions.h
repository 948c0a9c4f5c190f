#pragma once
// What the sweep needs of an X server beyond the core protocol, checked before its
// window is shown: DAMAGE, to count the copies the server draws.
#include <string>

// Raises std::runtime_error naming what the display lacks.
void RequireExtensions(const std::string& display);
