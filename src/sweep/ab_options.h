#pragma once
// The command line of tamrix-sweep ab: two sides, each a set of the sweep's own options
// (--a="--display=:1", --b="--display=:2 --link=2"), an environment for its window
// (--a-env=NAME=VALUE, repeated) and a command run before each of its turns (--a-before);
// the sweep's options both sides share (the grid); --runs turns a side; the two reports
// (--json-a, --json-b); and compare's options for the comparison of B against A.
#include "sweep/ab_turns.h"
#include "sweep/options.h"

#include <string>
#include <vector>

// --runs without being given: ten turns a side, which can decide among many figures.
inline constexpr int kAbDefaultTurns = 10;

struct AbSideOptions {
    std::vector<std::string> options;     // the sweep's own, as words
    std::vector<std::string> environment; // NAME=VALUE, for the window
    std::string before;                   // given to /bin/sh -c before each turn; may be empty
};

struct AbOptions {
    AbSideOptions a, b;
    std::vector<std::string> shared; // the sweep's options of both sides, before each side's
    int runs = 1;                    // turns a side
    std::string jsonA, jsonB;
    CompareOptions compare; // older and newer unused: A is the old, B the new
    SweepOptions sweepA;    // side A's options as the sweep reads them
    const AbSideOptions& Side(TSide side) const { return side == TSide::A ? a : b; }
};

// Raises UsageError, naming the option or the side at fault; a side's options are checked
// as the sweep checks them (lists: the window's).
AbOptions ParseAbOptions(int argc, char** argv, const WindowLists& lists);
