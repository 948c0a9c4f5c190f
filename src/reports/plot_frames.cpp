/*
 * Draws, under the sweep plots, one panel per cell of its frame times over the run, then two
 * histograms covering all cells. The first shows how long each shown frame stayed on the screen,
 * the second the time from tick to screen. FrameTimesOf turns a cell's rows of nanosecond
 * timestamps into points of seconds since the first tick against milliseconds, and
 * ScreenLatenciesMs gives the tick-to-screen times. FramePlotsHeight gives the room DrawFramePlots
 * takes below its top, so the page can be sized before drawing; the two must keep the same layout.
 */
#include "reports/plot_frames.h"

#include "reports/axis_ticks.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kNsPerMs = 1e6, kNsPerS = 1e9;
constexpr double kPanelHeight = 110, kPanelGap = 50; // a panel, and the room for its words
constexpr double kHistogramHeight = 170;
constexpr int kBins = 50;
constexpr double kTitleSize = 12, kTickSize = 10;
constexpr PlotColour kTicksGrey{0.55, 0.55, 0.55}, kGrid{0.87, 0.87, 0.87};
const PictureStroke kFrameStroke{{0.2, 0.2, 0.2}, 1};
constexpr const char* kNotMeasured = "not measured: no frame seen on the screen";

// The largest y among the points, or floor if none is higher; chained calls find one top for
// several series.
double Top(const std::vector<PicturePoint>& points, double floor) {
    for (const PicturePoint& p : points)
        floor = std::max(floor, p.y);
    return floor;
}

// Grid lines and labels up the left of box for the ticks given, values mapped by y.
template <typename Y>
void LeftAxis(VectorPicture& picture, const PlotBox& box, const std::vector<double>& ticks, Y y) {
    // Each tick gets a grid line across the box and a label right-aligned 5 to its left, with the
    // baseline 4 below so the text centres on the line.
    for (const double tick : ticks) {
        picture.Line({{box.left, y(tick)}, {box.left + box.width, y(tick)}}, {kGrid, 1});
        picture.Text({box.left - 5, y(tick) + 4}, PlotNumber(tick), kTickSize, 1);
    }
}

template <typename X>
void BottomAxis(VectorPicture& picture, const PlotBox& box, const std::vector<double>& ticks, X x,
                const std::string& unit) {
    // Labels only, centred under each tick 13 below the box; this axis draws no grid lines.
    for (const double tick : ticks)
        picture.Text({x(tick), box.top + box.height + 13}, PlotNumber(tick) + unit, kTickSize, 0.5);
}

void DrawPanel(VectorPicture& picture, const CellFrames& cell, const PlotBox& box) {
    const FrameTimes times = FrameTimesOf(cell.rows);
    // The x axis reaches the latest point of any of the three series, in seconds since the first
    // tick.
    double span = 0;
    for (const auto* series : {&times.ticks, &times.drawn, &times.shown})
        for (const PicturePoint& p : *series)
            span = std::max(span, p.x);
    const std::vector<double> xTicks = RoundTicks(0, span, 6);
    // One y scale serves all three series, up to the highest interval among them.
    const std::vector<double> yTicks =
        RoundTicks(0, Top(times.shown, Top(times.drawn, Top(times.ticks, 0))), 4);
    const double xHigh = xTicks.back(), yHigh = yTicks.back();
    const auto x = [&](double s) { return box.left + s / xHigh * box.width; };
    const auto y = [&](double ms) { return box.top + box.height - ms / yHigh * box.height; };
    LeftAxis(picture, box, yTicks, y);
    BottomAxis(picture, box, xTicks, x, " s");
    const auto plotted = [&](const std::vector<PicturePoint>& series) {
        std::vector<PicturePoint> points;
        for (const PicturePoint& p : series)
            points.push_back({x(p.x), y(p.y)});
        return points;
    };
    picture.Line(plotted(times.ticks), {kTicksGrey, 1});
    picture.Line(plotted(times.drawn), {SeriesColour(0), 1});
    picture.Line(plotted(times.shown), {SeriesColour(1), 1.2});
    picture.Outline(box, kFrameStroke);
    picture.Text({box.left, box.top - 7}, "frame time, ms: " + cell.label, kTitleSize);
    // The panel's own key, at its top right.
    const struct {
        const char* name;
        PlotColour colour;
    } keys[] = {{"between ticks", kTicksGrey},
                {"between copies drawn", SeriesColour(0)},
                {"shown frame stayed", SeriesColour(1)}};
    // Keys go from the box's right edge leftwards, each right-aligned, with the step estimated
    // from the name's length. "between ticks" (13 characters) moves the next key 8·13·10/14 + 14 ≈
    // 88 to the left.
    double keyX = box.left + box.width;
    for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) {
        picture.Text({keyX, box.top - 7}, key->name, kTickSize, 1, key->colour);
        keyX -= 8.0 * double(std::string(key->name).size()) * kTickSize / 14 + 14;
    }
}

// One line per cell over equal bins from 0 to a round top, counts up a logarithmic axis.
void DrawHistogram(VectorPicture& picture, const std::vector<std::vector<double>>& values,
                   const std::string& title, const PlotBox& box) {
    // highest sets the x axis, and total tells whether any cell has a value at all.
    double highest = 0;
    size_t total = 0;
    for (const std::vector<double>& list : values) {
        total += list.size();
        for (const double v : list)
            highest = std::max(highest, v);
    }
    picture.Text({box.left, box.top - 7}, title + " (count, logarithmic)", kTitleSize);
    picture.Outline(box, kFrameStroke);
    if (total == 0) { // the screen was not watched, or showed none of the frames
        picture.Text({box.left + box.width / 2, box.top + box.height / 2}, kNotMeasured,
                     kTitleSize, 0.5);
        return;
    }
    const std::vector<double> xTicks = RoundTicks(0, highest, 6);
    const double top = xTicks.back();
    std::vector<std::vector<int>> counts;
    // peak starts at 1, so the decade ticks always have at least one count to reach.
    int peak = 1;
    for (const std::vector<double>& list : values) {
        std::vector<int> bins(kBins, 0);
        for (const double v : list)
            ++bins[size_t(std::clamp(int(v / top * kBins), 0, kBins - 1))];
        peak = std::max(peak, *std::max_element(bins.begin(), bins.end()));
        counts.push_back(std::move(bins));
    }
    const std::vector<double> yTicks = DecadeTicks(1, peak);
    const double yHigh = std::log10(yTicks.back());
    // A count of 1 sits a little above the floor, so that lone frames show.
    const double floor = -0.3;
    // Counts run on log10 from −0.3. Zero sits on the bottom edge, and a count of 1 sits
    // 0.3/(yHigh + 0.3) of the height up, about 13 % when the top tick is 100.
    const auto y = [&](double count) {
        const double at = count < 1 ? floor : std::log10(count);
        return box.top + box.height - (at - floor) / (yHigh - floor) * box.height;
    };
    const auto x = [&](double v) { return box.left + v / top * box.width; };
    LeftAxis(picture, box, yTicks, y);
    BottomAxis(picture, box, xTicks, x, "");
    // Colours go by cell index, in the same order as the labels passed to the legend.
    for (size_t c = 0; c < counts.size(); ++c) {
        if (values[c].empty()) // a cell without a frame seen has no line, not one along 0
            continue;
        std::vector<PicturePoint> steps{{box.left, y(0)}};
        for (int b = 0; b < kBins; ++b) {
            const double count = counts[c][size_t(b)];
            steps.push_back({x(top * b / kBins), y(count)});
            steps.push_back({x(top * (b + 1) / kBins), y(count)});
        }
        steps.push_back({box.left + box.width, y(0)});
        picture.Line(std::move(steps), {SeriesColour(c), 1.3});
    }
    picture.Text({box.left + box.width / 2, box.top + box.height + 28}, "ms", kTickSize, 0.5);
}

} // namespace

FrameTimes FrameTimesOf(const std::vector<FrameRow>& rows) {
    FrameTimes times;
    if (rows.empty())
        return times;
    // Times are seconds from the first row's tick, and a tick of 0 counts as none and is skipped.
    const int64_t origin = rows.front().tick;
    const auto at = [&](int64_t ns) { return double(ns - origin) / kNsPerS; };
    std::optional<int64_t> lastTick, lastDrawn;
    for (const FrameRow& row : rows) {
        // Each interval is plotted at the later of its two events: ticks at t and t + 16.7 ms give
        // the point (t + 0.0167 s, 16.7 ms). The first tick gives no point.
        if (row.tick != 0) {
            if (lastTick)
                times.ticks.push_back({at(row.tick), double(row.tick - *lastTick) / kNsPerMs});
            lastTick = row.tick;
        }
        if (row.drawn) {
            if (lastDrawn)
                times.drawn.push_back({at(*row.drawn), double(*row.drawn - *lastDrawn) / kNsPerMs});
            lastDrawn = row.drawn;
        }
        // A shown frame's y comes straight from sinceShownNs rather than from a difference between
        // rows.
        if (row.shown && row.sinceShownNs)
            times.shown.push_back({at(*row.shown), double(*row.sinceShownNs) / kNsPerMs});
    }
    // Drawn and shown times may come out of the ticks' order: each series runs in time.
    for (auto* series : {&times.drawn, &times.shown})
        std::stable_sort(series->begin(), series->end(),
                         [](const PicturePoint& a, const PicturePoint& b) { return a.x < b.x; });
    return times;
}

std::vector<double> ScreenLatenciesMs(const std::vector<FrameRow>& rows) {
    std::vector<double> latencies;
    for (const FrameRow& row : rows)
        if (row.shown && row.tick != 0)
            latencies.push_back(double(*row.shown - row.tick) / kNsPerMs);
    return latencies;
}

double FramePlotsHeight(size_t cells) {
    if (cells == 0)
        return 0;
    // Must match DrawFramePlots: each cell takes a panel and its gap (160), the two histograms
    // take their gaps too (440), and there is one legend row per cell. Three cells need 480 + 440
    // + 60 = 980.
    return double(cells) * (kPanelHeight + kPanelGap) + 2 * (kHistogramHeight + kPanelGap) +
           kLegendRow * double(cells);
}

void DrawFramePlots(VectorPicture& picture, const std::vector<CellFrames>& cells, double top,
                    double left, double width) {
    if (cells.empty())
        return;
    // Starts half a gap down, leaving room for the first panel's title above it.
    double at = top + kPanelGap / 2;
    std::vector<std::vector<double>> intervals, latencies;
    std::vector<std::string> labels;
    for (const CellFrames& cell : cells) {
        DrawPanel(picture, cell, {left, at, width, kPanelHeight});
        at += kPanelHeight + kPanelGap;
        std::vector<double> shown;
        // The shown-frame durations for the first histogram, one list per cell, left empty when no
        // frame was shown.
        for (const PicturePoint& p : FrameTimesOf(cell.rows).shown)
            shown.push_back(p.y);
        intervals.push_back(std::move(shown));
        latencies.push_back(ScreenLatenciesMs(cell.rows));
        labels.push_back(cell.label);
    }
    DrawHistogram(picture, intervals, "how long each shown frame stayed on the screen, ms",
                  {left, at, width, kHistogramHeight});
    at += kHistogramHeight + kPanelGap;
    DrawHistogram(picture, latencies, "tick to screen, ms", {left, at, width, kHistogramHeight});
    at += kHistogramHeight + kPanelGap;
    // Which line is which cell, under both histograms.
    PictureLegend(picture, labels, left, at - 10);
}
