/*
 * Gives each figure of a cell result a name and a getter and setter over an optional double, so
 * repeated runs can be summarized one way for all figures. The templates below build those pairs
 * from member pointers, and each decides how an absent value maps onto its field: plain doubles
 * and counts take 0, optional fields stay absent, and interval and screen figures create or drop
 * the struct that holds them. RunFigures is the fixed table that RunFigureNamed searches and
 * GatherRuns walks. GatherRuns deals measured runs into grid cells by index and sets each cell's
 * figures to the median of its runs.
 */
#include "sweep/cell_runs.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

using Value = std::optional<double>;

// The getter never yields nullopt for a plain double, and the setter writes 0 when it gets no
// value, so a rate absent from every run reads back as 0 rather than absent.
template <double CellResult::*field> RunFigure Rate(const char* name) {
    return {name, [](const CellResult& c) -> Value { return c.*field; },
            [](CellResult& c, Value v) { c.*field = v.value_or(0); }};
}

template <std::optional<double> CellResult::*field> RunFigure Measured(const char* name) {
    return {name, [](const CellResult& c) { return c.*field; },
            [](CellResult& c, Value v) { c.*field = v; }};
}

// Counts pass through double for the summary, and the setter rounds back with llround, which
// rounds halves away from zero: a median of 2.5 late ticks is stored as 3.
template <typename Whole, Whole CellResult::*field> RunFigure Count(const char* name) {
    return {name, [](const CellResult& c) -> Value { return double(c.*field); },
            [](CellResult& c, Value v) { c.*field = Whole(std::llround(v.value_or(0))); }};
}

template <std::optional<int64_t> CellResult::*field> RunFigure MeasuredCount(const char* name) {
    return {name,
            [](const CellResult& c) -> Value {
                return c.*field ? Value(double(*(c.*field))) : std::nullopt;
            },
            [](CellResult& c, Value v) {
                c.*field = v ? std::optional<int64_t>(std::llround(*v)) : std::nullopt;
            }};
}

// A part of the tick intervals' spread, which is absent below two ticks.
template <double Spread::*part> RunFigure Interval(const char* name) {
    return {name,
            [](const CellResult& c) -> Value {
                return c.intervalMs ? Value((*c.intervalMs).*part) : std::nullopt;
            },
            [](CellResult& c, Value v) {
                // An absent part drops the whole spread, losing the other parts too. GatherRuns
                // sets all four parts from the same runs, so they are either all present or all
                // absent.
                if (!v) {
                    c.intervalMs.reset();
                    return;
                }
                // A missing spread is created with its defaults, and each Interval figure then
                // fills in its own part in turn.
                if (!c.intervalMs)
                    c.intervalMs = Spread{};
                (*c.intervalMs).*part = *v;
            }};
}

// A figure of the screen watch, whose figures are absent where the screen was not watched.
template <double ScreenFigures::*field> RunFigure ScreenRate(const char* name) {
    return {name,
            [](const CellResult& c) -> Value {
                return c.screen ? Value((*c.screen).*field) : std::nullopt;
            },
            [](CellResult& c, Value v) {
                // No value and no screen leaves the screen absent instead of creating one. A value
                // with no screen creates a default ScreenFigures whose other fields keep their
                // defaults until their own figures set them.
                if (!c.screen && !v)
                    return;
                if (!c.screen)
                    c.screen = ScreenFigures{};
                (*c.screen).*field = v.value_or(0);
            }};
}

template <std::optional<double> ScreenFigures::*field> RunFigure ScreenMeasured(const char* name) {
    return {name,
            [](const CellResult& c) -> Value {
                return c.screen ? (*c.screen).*field : std::nullopt;
            },
            [](CellResult& c, Value v) {
                if (!c.screen && !v)
                    return;
                if (!c.screen)
                    c.screen = ScreenFigures{};
                (*c.screen).*field = v;
            }};
}

} // namespace

// The order here is the order in which GatherRuns sets the figures. The table is a function-local
// static, built once on the first call.
const std::vector<RunFigure>& RunFigures() {
    using C = CellResult;
    static const std::vector<RunFigure> figures = {
        Rate<&C::seconds>("seconds"),
        Rate<&C::ticksPerS>("ticks_per_s"),
        Rate<&C::framesPerS>("frames_per_s"),
        Rate<&C::paintsPerS>("paints_per_s"),
        Rate<&C::windowPaintsPerS>("window_paints_per_s"),
        Rate<&C::drawnPerS>("drawn_per_s"),
        Rate<&C::paintRateHz>("paint_rate_hz"),
        Rate<&C::loadPercent>("load_percent"),
        Interval<&Spread::median>("interval_ms.median"),
        Interval<&Spread::p90>("interval_ms.p90"),
        Interval<&Spread::p99>("interval_ms.p99"),
        Interval<&Spread::max>("interval_ms.max"),
        Count<int, &C::lateTicks>("late_ticks"),
        Measured<&C::latencyMedianMs>("latency_ms.median"),
        Measured<&C::latencyP99Ms>("latency_ms.p99"),
        Measured<&C::cpuProgramUs>("cpu_us_per_frame.program"),
        Measured<&C::cpuXServerUs>("cpu_us_per_frame.x_server"),
        Count<int64_t, &C::peakRssKib>("peak_rss_kib"),
        Count<int64_t, &C::measuringKib>("measuring_kib"),
        Measured<&C::rateRun>("rate_run"),
        MeasuredCount<&C::missedTicks>("missed_ticks"),
        ScreenRate<&ScreenFigures::updatesPerS>("screen.updates_per_s"),
        ScreenRate<&ScreenFigures::shownPerS>("screen.shown_per_s"),
        ScreenRate<&ScreenFigures::repeatedPerS>("screen.repeated_per_s"),
        ScreenRate<&ScreenFigures::unreadPerS>("screen.unread_per_s"),
        ScreenMeasured<&ScreenFigures::droppedPercent>("screen.dropped_percent"),
        ScreenMeasured<&ScreenFigures::intervalMedianMs>("screen.interval_ms.median"),
        ScreenMeasured<&ScreenFigures::intervalP99Ms>("screen.interval_ms.p99"),
        ScreenMeasured<&ScreenFigures::latencyMedianMs>("screen.latency_ms.median"),
        ScreenMeasured<&ScreenFigures::latencyP99Ms>("screen.latency_ms.p99"),
    };
    return figures;
}

// Linear search by exact name; throws out_of_range for any name not in the table.
const RunFigure& RunFigureNamed(std::string_view name) {
    for (const RunFigure& figure : RunFigures())
        if (name == figure.name)
            return figure;
    throw std::out_of_range("no figure of a cell is named \"" + std::string(name) + "\"");
}

// A cell with no recorded runs counts as its own single run, so the summary of an unrepeated cell
// sees one value.
std::span<const CellResult> RunsOf(const CellResult& cell) {
    if (cell.runs.empty())
        return {&cell, 1};
    return cell.runs;
}

// Runs whose figure is absent are skipped, so the list can be shorter than the runs, or empty.
std::vector<double> FigureRuns(const CellResult& cell, const RunFigure& figure) {
    std::vector<double> values;
    for (const CellResult& run : RunsOf(cell))
        if (const Value v = figure.get(run))
            values.push_back(*v);
    return values;
}

std::optional<RunSummary> FigureSpread(const CellResult& cell, const RunFigure& figure) {
    const std::vector<double> values = FigureRuns(cell, figure);
    if (values.empty())
        return std::nullopt;
    return Summarize(values);
}

// Results are dealt round-robin, so entry i belongs to cell i % gridCells: with 3 cells and 6
// results, the cells get runs {0,3}, {1,4} and {2,5}. The first gridCells entries also seed each
// cell's other fields, and fewer results than cells give fewer cells.
std::vector<CellResult> GatherRuns(std::span<const CellResult> measured, size_t gridCells) {
    std::vector<CellResult> cells;
    if (gridCells == 0)
        return cells;
    for (size_t i = 0; i < measured.size(); ++i) {
        if (i < gridCells) {
            cells.push_back(measured[i]);
            // The seed's nested runs are cleared so that only the runs dealt here are kept.
            cells.back().runs.clear();
        }
        CellResult run = measured[i];
        run.runs.clear();
        cells[i % gridCells].runs.push_back(std::move(run));
    }
    for (CellResult& cell : cells) {
        for (const RunFigure& figure : RunFigures()) {
            const std::optional<RunSummary> spread = FigureSpread(cell, figure);
            // Each figure becomes the median across the cell's runs. A figure absent from every
            // run is set absent, and for Rate and Count figures that writes 0.
            figure.set(cell, spread ? Value(spread->median) : std::nullopt);
        }
        // A cover in any run spoils the cell's drawn and shown figures.
        for (const CellResult& run : cell.runs)
            if (run.obscured)
                cell.obscured = cell.obscured.value_or(false) || *run.obscured;
    }
    return cells;
}

std::vector<std::vector<double>> GatherRunLists(std::span<const std::vector<double>> measured,
                                                size_t gridCells) {
    // Uses the same dealing as GatherRuns, concatenating each cell's lists in run order. When
    // there are fewer lists than cells, only as many cells as lists are made.
    std::vector<std::vector<double>> cells(std::min(measured.size(), gridCells));
    // Guards the modulo below; with no cells the result is empty.
    if (gridCells == 0)
        return cells;
    for (size_t i = 0; i < measured.size(); ++i)
        cells[i % gridCells].insert(cells[i % gridCells].end(), measured[i].begin(),
                                    measured[i].end());
    return cells;
}

// Goes through RunsOf, so a cell without runs counts as one run.
size_t RunsIn(const SweepReport& report) {
    size_t runs = 0;
    for (const CellResult& cell : report.cells)
        runs += RunsOf(cell).size();
    return runs;
}
