/*
 * Orders the turns and merges one side's one-pass reports into a single report. A turn's cells are
 * kept only if it completed and its grid matches the report taken as the template, and its runs
 * are marked with side and start time.
 */
#include "sweep/ab_turns.h"

#include "figures/cell_runs.h"

#include <algorithm>

namespace {

// Grids match when they have the same number of cells, with update mode, display mode and rate
// equal cell by cell in order.
bool SameGrid(const SweepReport& a, const SweepReport& b) {
    return std::equal(a.cells.begin(), a.cells.end(), b.cells.begin(), b.cells.end(),
                      [](const CellResult& x, const CellResult& y) {
                          return x.updateMode == y.updateMode && x.displayMode == y.displayMode &&
                                 x.rate == y.rate;
                      });
}

} // namespace

const char* SideName(TSide side) {
    return side == TSide::A ? "A" : "B";
}

TSide SideOfTurn(size_t turn) {
    // (k + 1) / 2 gives 0, 1, 1, 2, 2, 3, 3 for k = 0 to 6, and its parity picks A B B A A B B.
    return (turn + 1) / 2 % 2 == 0 ? TSide::A : TSide::B;
}

SweepReport GatherSide(std::span<const Turn> turns, TSide side,
                       const SweepReport::Interleaved& interleaved, size_t turnsAsked) {
    SweepReport gathered;
    std::vector<CellResult> measured;
    size_t kept = 0;
    bool complete = true;
    for (const Turn& turn : turns) {
        if (turn.side != side)
            continue;
        // While nothing is kept yet, each of the side's turns replaces the template, so an
        // incomplete first turn is dropped and the first complete turn's machine, settings and
        // grid are used.
        if (kept == 0)
            gathered = turn.report;
        if (!turn.report.complete || !SameGrid(gathered, turn.report)) {
            complete = false;
            continue;
        }
        for (const CellResult& cell : turn.report.cells)
            for (const CellResult& run : RunsOf(cell)) {
                CellResult marked = run;
                marked.side = SideName(side);
                marked.started = turn.started;
                measured.push_back(std::move(marked));
            }
        // The machine's load at the end comes from the last kept turn, so it covers the side's
        // whole stretch.
        gathered.machine.loadEnd = turn.report.machine.loadEnd;
        ++kept;
    }
    const size_t gridCells = gathered.cells.size();
    // The grid's cell count is taken before cells is replaced, and GatherRuns gets it to regroup
    // the flat list of marked runs into that many cells.
    gathered.cells = GatherRuns(measured, gridCells);
    // Complete only if no turn was dropped and every asked turn ran, so a stop after a failed turn
    // marks the report incomplete.
    gathered.complete = complete && kept == turnsAsked && kept > 0;
    if (gathered.settings)
        gathered.settings->runs = int(std::max<size_t>(kept, 1));
    gathered.interleaved = interleaved;
    gathered.interleaved->side = SideName(side);
    return gathered;
}
