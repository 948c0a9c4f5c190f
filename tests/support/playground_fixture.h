#pragma once
// The program's real main window, built from its description once per test program,
// shown and drawn.
#include "ui/playground.h"

TPlayground& ShownPlayground();
// Makes the loop run until the next display-clock tick has been handled.
void WaitForDisplayTick();
