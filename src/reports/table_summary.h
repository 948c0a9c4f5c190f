#pragma once
// The line under the sweep's table: the highest rate at which every mode kept up, and the
// mode that drew with the lowest latency at the highest rate measured.
#include "figures/results.h"
#include "reports/terminal_style.h"

#include <optional>
#include <string>
#include <vector>

// A cell kept up when the X server drew at least this share of the frames asked for.
inline constexpr double kKeptUpShare = 0.95;

// Whether an update mode draws at all: No Refresh never does, and has nothing to keep up.
bool Draws(const std::string& updateMode);
bool KeptUp(const CellResult& cell);

// The highest rate at which every drawing mode measured there kept up; nothing when none
// did, or no drawing mode was measured.
std::optional<int> HighestRateKeptUp(const std::vector<CellResult>& cells);
// The cell with the lowest median latency at the highest rate measured; nullptr when none
// there drew a frame.
const CellResult* QuickestAtHighestRate(const std::vector<CellResult>& cells);

// One line, without its newline: "highest rate every mode kept up with: 500/s; lowest
// latency at 1000/s: Client Forced (0.200 ms)"; "none" or "-" where there is none.
std::string ReportSummary(const SweepReport& report, TColour colour);
