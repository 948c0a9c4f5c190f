#pragma once
// A cell measured several times: its runs gathered into one cell whose figures are the
// medians of its runs, and each figure's spread over them. The figures are named as the
// JSON names them ("drawn_per_s", "interval_ms.p99"). No display, no toolkit.
//
// A figure a run did not measure (no latency without a drawn frame) is left out of that
// figure's median; a figure no run measured stays unmeasured. Counts (late ticks, KiB)
// hold their median rounded to a whole number; the spread gives it unrounded.
#include "figures/figure_table.h"
#include "figures/mann_whitney.h"
#include "figures/results.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

// --runs: a cell is measured at most this many times.
inline constexpr int kMostRuns = 100;

// Every figure of a cell that has a median over its runs, in the table's order.
const std::vector<const FigureInfo*>& RunFigures();

// The runs of a cell; a cell read from a report without runs is its own one run.
std::span<const CellResult> RunsOf(const CellResult& cell);
// One figure over the runs that measured it.
std::vector<double> FigureRuns(const CellResult& cell, const FigureInfo& figure);
// Nothing when no run measured it.
std::optional<RunSummary> FigureSpread(const CellResult& cell, const FigureInfo& figure);

// measured: the runs in the order they were measured, the whole grid of gridCells cells
// again and again (run k of cell i is measured[k * gridCells + i]); an unfinished pass
// holds the cells it reached. Returns one cell per grid cell reached, with its runs.
std::vector<CellResult> GatherRuns(std::span<const CellResult> measured, size_t gridCells);
// The same gathering for a list per run (the tick intervals): each cell's lists joined.
std::vector<std::vector<double>> GatherRunLists(std::span<const std::vector<double>> measured,
                                                size_t gridCells);
// The runs a report's cells hold in all.
size_t RunsIn(const SweepReport& report);
