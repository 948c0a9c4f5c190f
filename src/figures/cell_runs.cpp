#include "figures/cell_runs.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace {

using Value = std::optional<double>;

template <double CellResult::*field> RunFigure Rate(const char* name) {
    return {name, [](const CellResult& c) -> Value { return c.*field; },
            [](CellResult& c, Value v) { c.*field = v.value_or(0); }};
}

template <std::optional<double> CellResult::*field> RunFigure Measured(const char* name) {
    return {name, [](const CellResult& c) { return c.*field; },
            [](CellResult& c, Value v) { c.*field = v; }};
}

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
                if (!v) {
                    c.intervalMs.reset();
                    return;
                }
                if (!c.intervalMs)
                    c.intervalMs = Spread{};
                (*c.intervalMs).*part = *v;
            }};
}

Value AsValue(double v) { return v; }
Value AsValue(const std::optional<double>& v) { return v; }
Value AsValue(int64_t v) { return double(v); }
void Assign(double& field, Value v) { field = v.value_or(0); }
void Assign(std::optional<double>& field, Value v) { field = v; }
void Assign(int64_t& field, Value v) { field = std::llround(v.value_or(0)); }

// A figure of an observer whose figures are absent where it did not watch (the screen, the
// viewer, the compositor's presents, the link).
template <typename Part, std::optional<Part> CellResult::*part, typename T, T Part::*field>
RunFigure PartFigure(const char* name) {
    return {name,
            [](const CellResult& c) -> Value {
                return c.*part ? AsValue((*(c.*part)).*field) : std::nullopt;
            },
            [](CellResult& c, Value v) {
                if (!(c.*part) && !v)
                    return;
                if (!(c.*part))
                    c.*part = Part{};
                Assign((*(c.*part)).*field, v);
            }};
}

template <auto field> RunFigure Screen(const char* name) {
    return PartFigure<ScreenFigures, &CellResult::screen,
                      std::remove_reference_t<decltype(ScreenFigures{}.*field)>, field>(name);
}
template <auto field> RunFigure Viewer(const char* name) {
    return PartFigure<ViewerFigures, &CellResult::viewer,
                      std::remove_reference_t<decltype(ViewerFigures{}.*field)>, field>(name);
}
template <auto field> RunFigure Present(const char* name) {
    return PartFigure<PresentFigures, &CellResult::present,
                      std::remove_reference_t<decltype(PresentFigures{}.*field)>, field>(name);
}
template <auto field> RunFigure Client(const char* name) {
    return PartFigure<ClientFigures, &CellResult::client,
                      std::remove_reference_t<decltype(ClientFigures{}.*field)>, field>(name);
}
template <auto field> RunFigure Output(const char* name) {
    return PartFigure<OutputFigures, &CellResult::output,
                      std::remove_reference_t<decltype(OutputFigures{}.*field)>, field>(name);
}
template <auto field> RunFigure Link(const char* name) {
    return PartFigure<LinkCell, &CellResult::link,
                      std::remove_reference_t<decltype(LinkCell{}.*field)>, field>(name);
}

// Where a part that is absent when its source measured nothing lies in a cell. The screen's
// parts come after the screen's own figures, which give the screen to a gathered cell.
struct DrawnPacing {
    using Part = FramePacing;
    template <typename C> static auto* In(C& c) { return &c.drawnPacing; }
};
struct ShownPacing {
    using Part = FramePacing;
    template <typename C> static auto* In(C& c) { return c.screen ? &c.screen->pacing : nullptr; }
};
struct ShownAnimationError {
    using Part = AnimationError;
    template <typename C> static auto* In(C& c) {
        return c.screen ? &c.screen->animationError : nullptr;
    }
};

template <typename Where, double Where::Part::*field> RunFigure Optional(const char* name) {
    return {name,
            [](const CellResult& c) -> Value {
                const auto* part = Where::In(c);
                return part && *part ? Value((**part).*field) : std::nullopt;
            },
            [](CellResult& c, Value v) {
                auto* part = Where::In(c);
                if (!part)
                    return;
                if (!v) {
                    part->reset();
                    return;
                }
                if (!*part)
                    *part = typename Where::Part{};
                (**part).*field = *v;
            }};
}

} // namespace

const std::vector<RunFigure>& RunFigures() {
    using C = CellResult;
    static const std::vector<RunFigure> figures = {
        Rate<&C::seconds>("seconds"),
        Rate<&C::ticksPerS>("ticks_per_s"),
        Rate<&C::framesPerS>("frames_per_s"),
        Rate<&C::paintsPerS>("paints_per_s"),
        Rate<&C::windowPaintsPerS>("window_paints_per_s"),
        Measured<&C::drawnPerS>("drawn_per_s"),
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
        Screen<&ScreenFigures::updatesPerS>("screen.updates_per_s"),
        Screen<&ScreenFigures::shownPerS>("screen.shown_per_s"),
        Screen<&ScreenFigures::readPerS>("screen.read_per_s"),
        Screen<&ScreenFigures::repeatedPerS>("screen.repeated_per_s"),
        Screen<&ScreenFigures::unreadPerS>("screen.unread_per_s"),
        Screen<&ScreenFigures::droppedPercent>("screen.dropped_percent"),
        Screen<&ScreenFigures::intervalMedianMs>("screen.interval_ms.median"),
        Screen<&ScreenFigures::intervalP99Ms>("screen.interval_ms.p99"),
        Screen<&ScreenFigures::latencyMedianMs>("screen.latency_ms.median"),
        Screen<&ScreenFigures::latencyP99Ms>("screen.latency_ms.p99"),
        Optional<DrawnPacing, &FramePacing::averageFps>("drawn_pacing.average_fps"),
        Optional<DrawnPacing, &FramePacing::low1Fps>("drawn_pacing.low_1_percent_fps"),
        Optional<DrawnPacing, &FramePacing::low01Fps>("drawn_pacing.low_0_1_percent_fps"),
        Optional<DrawnPacing, &FramePacing::percentile1Fps>("drawn_pacing.percentile_1_fps"),
        Optional<DrawnPacing, &FramePacing::percentile01Fps>("drawn_pacing.percentile_0_1_fps"),
        Optional<DrawnPacing, &FramePacing::stutterFramesPercent>(
            "drawn_pacing.stutter_frames_percent"),
        Optional<DrawnPacing, &FramePacing::stutterTimePercent>(
            "drawn_pacing.stutter_time_percent"),
        Optional<ShownPacing, &FramePacing::averageFps>("screen.pacing.average_fps"),
        Optional<ShownPacing, &FramePacing::low1Fps>("screen.pacing.low_1_percent_fps"),
        Optional<ShownPacing, &FramePacing::low01Fps>("screen.pacing.low_0_1_percent_fps"),
        Optional<ShownPacing, &FramePacing::percentile1Fps>("screen.pacing.percentile_1_fps"),
        Optional<ShownPacing, &FramePacing::percentile01Fps>(
            "screen.pacing.percentile_0_1_fps"),
        Optional<ShownPacing, &FramePacing::stutterFramesPercent>(
            "screen.pacing.stutter_frames_percent"),
        Optional<ShownPacing, &FramePacing::stutterTimePercent>(
            "screen.pacing.stutter_time_percent"),
        Optional<ShownAnimationError, &AnimationError::medianMs>(
            "screen.animation_error_ms.median"),
        Optional<ShownAnimationError, &AnimationError::p99Ms>("screen.animation_error_ms.p99"),
        Viewer<&ViewerFigures::updatesPerS>("viewer.updates_per_s"),
        Viewer<&ViewerFigures::shownPerS>("viewer.shown_per_s"),
        Viewer<&ViewerFigures::tornPerS>("viewer.torn_per_s"),
        Viewer<&ViewerFigures::latencyMedianMs>("viewer.latency_ms.median"),
        Viewer<&ViewerFigures::latencyP99Ms>("viewer.latency_ms.p99"),
        Present<&PresentFigures::vblankHz>("present.vblank_hz"),
        Present<&PresentFigures::missedVblanks>("present.missed_vblanks"),
        Link<&LinkCell::roundTripMedianMs>("link.round_trip_ms.median"),
        Link<&LinkCell::roundTripP99Ms>("link.round_trip_ms.p99"),
        Link<&LinkCell::bytesPerFrameToServer>("link.bytes_per_frame.to_server"),
        Link<&LinkCell::bytesPerFrameFromServer>("link.bytes_per_frame.from_server"),
        Link<&LinkCell::waitsPerS>("link.waits_per_s"),
        Link<&LinkCell::backlogBytes>("link.backlog_bytes"),
        Client<&ClientFigures::framesPerS>("client.frames_per_s"),
        Client<&ClientFigures::shownPerS>("client.shown_per_s"),
        Client<&ClientFigures::tornPerS>("client.torn_per_s"),
        Client<&ClientFigures::latencyMedianMs>("client.latency_ms.median"),
        Client<&ClientFigures::latencyP99Ms>("client.latency_ms.p99"),
        Output<&OutputFigures::framesPerS>("output.frames_per_s"),
        Output<&OutputFigures::shownPerS>("output.shown_per_s"),
        Output<&OutputFigures::droppedPercent>("output.dropped_percent"),
        Output<&OutputFigures::latencyMedianMs>("output.latency_ms.median"),
        Output<&OutputFigures::latencyP99Ms>("output.latency_ms.p99"),
    };
    return figures;
}

const RunFigure& RunFigureNamed(std::string_view name) {
    for (const RunFigure& figure : RunFigures())
        if (name == figure.name)
            return figure;
    throw std::out_of_range("no figure of a cell is named \"" + std::string(name) + "\"");
}

std::span<const CellResult> RunsOf(const CellResult& cell) {
    if (cell.runs.empty())
        return {&cell, 1};
    return cell.runs;
}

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

std::vector<CellResult> GatherRuns(std::span<const CellResult> measured, size_t gridCells) {
    std::vector<CellResult> cells;
    if (gridCells == 0)
        return cells;
    for (size_t i = 0; i < measured.size(); ++i) {
        if (i < gridCells) {
            cells.push_back(measured[i]);
            cells.back().runs.clear();
        }
        CellResult run = measured[i];
        run.runs.clear();
        cells[i % gridCells].runs.push_back(std::move(run));
    }
    for (CellResult& cell : cells) {
        for (const RunFigure& figure : RunFigures()) {
            const std::optional<RunSummary> spread = FigureSpread(cell, figure);
            figure.set(cell, spread ? Value(spread->median) : std::nullopt);
        }
        // A cover or a change of size in any run spoils the cell's figures that hang on it.
        const auto any = [&cell](std::optional<bool> CellResult::*mark) {
            for (const CellResult& run : cell.runs)
                if (run.*mark)
                    cell.*mark = (cell.*mark).value_or(false) || *(run.*mark);
        };
        any(&CellResult::obscured);
        any(&CellResult::resized);
        any(&CellResult::screenResized);
        // A compositor that changed in any run spoils the cell's drawn and shown figures.
        for (const CellResult& run : cell.runs)
            if (cell.path && run.path && run.path->compositorChanged)
                cell.path->compositorChanged =
                    cell.path->compositorChanged.value_or(false) || *run.path->compositorChanged;
        // A run that began with a backlog left is no drained start for the cell.
        if (cell.link)
            for (const CellResult& run : cell.runs)
                if (run.link && !run.link->drained)
                    cell.link->drained = false;
    }
    return cells;
}

std::vector<std::vector<double>> GatherRunLists(std::span<const std::vector<double>> measured,
                                                size_t gridCells) {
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
