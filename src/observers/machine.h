#pragma once
// What the sweep ran on: the processor, the kernel, the X server, its screen and the local
// program serving it, the refresh, window manager and compositor, and the load.
#include "figures/results.h"

#include <optional>
#include <string>

// Asks the X server on its own short connection; toolkit is the toolkit's version.
MachineInfo DescribeMachine(const std::string& display, const std::string& toolkit);
// The kernel's load average now; nothing where it cannot be read.
std::optional<LoadAverage> CurrentLoadAverage();
