/*
 * Folds repeated passes over a grid into one cell per grid position: each cell starts as a copy of
 * its first run and holds all its runs, and every figure except the first-run ones is then reset
 * from those runs by the gathering rule its table row names. Medians come from Summarize over the
 * runs that measured the figure; flags are combined as any-run or every-run. The spread and
 * run-list helpers read the same runs through RunsOf.
 */
#include "figures/cell_runs.h"

#include <algorithm>
#include <cmath>

using Value = std::optional<double>;

namespace {

// A flag of the runs that gave it: a cover in any run spoils the cell's drawn and shown
// figures; a run that began with a backlog left is no drained start for the cell.
Value Gathered(const CellResult& cell, const FigureInfo& figure) {
    // Only runs that measured the figure give a value; when none did, the figure is set to
    // nothing, i.e. left unmeasured.
    const std::vector<double> values = FigureRuns(cell, figure);
    if (values.empty())
        return std::nullopt;
    switch (figure.gather) {
    case TGather::AnyRun:
        // A run's flag counts as true when non-zero; e.g. obscured in one run of three gives 1.
        return std::any_of(values.begin(), values.end(), [](double v) { return v != 0; }) ? 1.0 : 0.0;
    case TGather::EveryRun:
        return std::all_of(values.begin(), values.end(), [](double v) { return v != 0; }) ? 1.0 : 0.0;
    case TGather::RunOwn:
    case TGather::FirstRun:
        // Nothing comes back here; the rows gathered this way are text figures, whose number
        // setter ignores what it gets, so the cell keeps its first run's words.
        return std::nullopt;
    case TGather::Median:
        break;
    }
    return Summarize(values).median;
}

} // namespace

const std::vector<const FigureInfo*>& RunFigures() {
    // Built once on the first call; the pointers point into CellFigureTable's static table, which
    // is never changed after it is built. Only median rows are kept, so flags and words are left
    // out.
    static const std::vector<const FigureInfo*> figures = [] {
        std::vector<const FigureInfo*> medians;
        for (const FigureInfo& figure : CellFigureTable())
            if (figure.gather == TGather::Median)
                medians.push_back(&figure);
        return medians;
    }();
    return figures;
}

std::span<const CellResult> RunsOf(const CellResult& cell) {
    if (cell.runs.empty())
        return {&cell, 1};
    return cell.runs;
}

std::vector<double> FigureRuns(const CellResult& cell, const FigureInfo& figure) {
    std::vector<double> values;
    for (const CellResult& run : RunsOf(cell))
        if (const Value v = figure.get(run))
            values.push_back(*v);
    return values;
}

std::optional<RunSummary> FigureSpread(const CellResult& cell, const FigureInfo& figure) {
    const std::vector<double> values = FigureRuns(cell, figure);
    if (values.empty())
        return std::nullopt;
    return Summarize(values);
}

std::vector<CellResult> GatherRuns(std::span<const CellResult> measured, size_t gridCells) {
    std::vector<CellResult> cells;
    if (gridCells == 0)
        return cells;
    for (size_t i = 0; i < measured.size(); ++i) {
        // The first pass makes one cell per grid position from that run, with its runs emptied;
        // later passes only add runs. E.g. gridCells 3 and 7 runs measured: cells 0, 1, 2 get the
        // runs at indexes {0, 3, 6}, {1, 4}, {2, 5}.
        if (i < gridCells) {
            cells.push_back(measured[i]);
            cells.back().runs.clear();
        }
        CellResult run = measured[i];
        // Each stored run has its own runs list emptied, so runs never nest inside runs.
        run.runs.clear();
        cells[i % gridCells].runs.push_back(std::move(run));
    }
    for (CellResult& cell : cells) {
        for (const FigureInfo& figure : CellFigureTable())
            if (figure.gather != TGather::FirstRun) // the cell holds its first run's
                figure.set(cell, Gathered(cell, figure));
    }
    return cells;
}

std::vector<std::vector<double>> GatherRunLists(std::span<const std::vector<double>> measured,
                                                size_t gridCells) {
    // One list per cell reached, at most gridCells; the early return below also keeps i % 0 from
    // being computed.
    std::vector<std::vector<double>> cells(std::min(measured.size(), gridCells));
    if (gridCells == 0)
        return cells;
    for (size_t i = 0; i < measured.size(); ++i)
        cells[i % gridCells].insert(cells[i % gridCells].end(), measured[i].begin(),
                                    measured[i].end());
    return cells;
}

size_t RunsIn(const SweepReport& report) {
    size_t runs = 0;
    for (const CellResult& cell : report.cells)
        runs += RunsOf(cell).size();
    return runs;
}
