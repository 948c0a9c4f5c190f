#pragma once
// tamrix-sweep ab: two sides measured in turns (sweep/ab_turns.h), each turn a sweep of
// this program run for one pass of the grid with that side's options and environment,
// after that side's command. A turn whose window was covered is measured again once. Both
// sides' reports are written, then B is compared with A; the exit status is compare's, or
// that of the first turn that failed (2: it could not start, 3: its display was lost),
// with the reports of the turns finished so far written, incomplete.
#include "sweep/options.h"

// argv[1] is "ab"; lists: the window's.
int AbMain(int argc, char** argv, const WindowLists& lists);
