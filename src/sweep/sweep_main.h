#pragma once
// tamrix-sweep: runs the Tamrix Display window through a grid of update modes, frame
// rates and figures and reports what the window and the X server did in each cell; or,
// as "tamrix-sweep compare OLD NEW", compares two such reports. Returns the exit status.
int SweepMain(int argc, char** argv);

constexpr int kSweepDone = 0;
constexpr int kSweepFlagged = 1;      // compare: a cell got worse
constexpr int kSweepUsage = 2;        // bad usage, or no display; nothing written
constexpr int kSweepLostDisplay = 3;  // what was measured is written, complete: false
constexpr int kSweepOutputFailed = 4; // the run ended, a report could not be written
constexpr int kSweepInterrupted = 130; // Ctrl-C, SIGTERM or the window closed
