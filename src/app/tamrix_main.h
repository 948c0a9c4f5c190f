#pragma once
// The program: sets up the application, builds the window from its description and runs
// the event loop until the window is closed. Returns the exit status: 0 after the window
// was closed, 217 when an error escaped start-up (after it was reported), 1 when the X
// display cannot be reached.
int TamrixMain(int argc, char** argv);

// Sets up the application object and builds the window from its description, as the
// program does, once the platform is initialised; the window is not shown yet.
void BuildWindow();

constexpr int kStartupFailureStatus = 217;
