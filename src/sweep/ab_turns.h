#pragma once
// tamrix-sweep ab measures two sides in turns, A B B A A B B A ..., each turn one pass of
// the whole grid, so that a stretch of the machine's load falls on both sides alike. Here:
// the order of the turns, and the one-pass reports of a side's turns gathered into one
// report of that side, each run marked with its side and the start of its turn. No display.
#include "figures/results.h"

#include <span>
#include <string>
#include <vector>

enum class TSide { A, B };
const char* SideName(TSide side);
// The side of turn k (from 0).
TSide SideOfTurn(size_t turn);

struct Turn {
    TSide side = TSide::A;
    std::string started; // UTC, to the millisecond
    SweepReport report;  // of one pass of the grid
};

// The side's turns as one report: the first turn's machine and settings, each cell's runs
// in the order measured, complete when every turn was and holds the first's cells. A turn
// whose cells are not the first's (cut short) is left out and the report marked incomplete.
SweepReport GatherSide(std::span<const Turn> turns, TSide side,
                       const SweepReport::Interleaved& interleaved, size_t turnsAsked);
