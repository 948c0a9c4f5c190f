/*
 * Lays out the sweep's picture on one VectorPicture. From top to bottom it holds a caption, the
 * share plot against the frame rate, the histogram of tick intervals at the highest rate, and then
 * the per-cell frame plots, whose extra height is added to the page. DrawAgainstRate draws both
 * rate plots for DrawShares and DrawLatencies, taking from a RateFigure the two values per cell,
 * the axis floor, the units and the words. Colours come from SeriesColour by a mode's index in
 * first-seen order, so a mode's share line and its histogram line match. SweepPicture builds the
 * picture; DrawPlot writes it to a file and PlotSvg returns it as text.
 */
#include "reports/plot.h"

#include "reports/axis_ticks.h"
#include "reports/histogram.h"
#include "reports/report.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr double kWidth = 860, kHeight = 720;
constexpr double kLeft = 80, kRight = 200; // margins; the legend sits on the right
constexpr double kLegendX = kWidth - kRight + 24, kLegendY = 80;
constexpr int kBins = 60;            // of the histogram, up to three nominal intervals
constexpr double kOverflowWidth = 4; // the last bin (all longer intervals), in bins' widths
constexpr double kTickSize = 11, kLabelSize = 12, kTitleSize = 15;
constexpr double kFullShare = 100; // every frame asked for
// The line where every frame asked for is drawn, and its legend entry.
constexpr PlotColour kEveryFrameGrey{0.6, 0.6, 0.6}, kGrid{0.85, 0.85, 0.85};
// Used both for the every-frame line and for the divider that sets the overflow bin apart.
const std::vector<double> kDashes = {4, 4};
constexpr const char* kEveryFrameDrawn = "every frame drawn";
// Frames shown on the screen: each mode's colour, dotted, thinner.
const std::vector<double> kShownDashes = {2, 3};
const PictureStroke kFrameStroke{{0.2, 0.2, 0.2}, 1};

// Each update mode once, in the order first met across all series' cells; a mode's index here
// picks its colour.
std::vector<std::string> ModesOf(const std::vector<ShareSeries>& series) {
    std::vector<std::string> modes;
    for (const ShareSeries& s : series)
        for (const CellResult& c : s.report->cells)
            if (std::find(modes.begin(), modes.end(), c.updateMode) == modes.end())
                modes.push_back(c.updateMode);
    return modes;
}

// Percentage of the rate reached: 30 drawn per second at 60 asked for gives 50. A rate of zero or
// below gives 0 instead of dividing by it.
double Share(double perS, int rate) {
    return rate > 0 ? kFullShare * perS / rate : 0;
}

// What a plot against the rate shows of each cell: a thick line for the window's figure
// and a thin dotted one for the screen's, where it was watched.
struct RateFigure {
    // Each returns no value when the cell lacks that figure, and such a cell leaves no point on
    // that line.
    std::optional<double> (*thick)(const CellResult&);
    std::optional<double> (*thin)(const CellResult&);
    double lowestTop;     // the y axis reaches at least this
    const char* unit;     // after each y tick
    const char* what;     // above the box, before the display mode
    const char* thinWhat; // after "dotted: "
    bool everyFrame;      // the line of every frame drawn, and its legend entry
};

// Both shares are percentages of the rate, and the thin one exists only where the screen was
// watched. The lowest top of 100 keeps the every-frame line inside the axis even when no cell
// reached it.
const RateFigure kShares{
    [](const CellResult& c) -> std::optional<double> {
        return c.drawnPerS ? std::optional(Share(*c.drawnPerS, c.rate)) : std::nullopt;
    },
    [](const CellResult& c) -> std::optional<double> {
        return c.screen ? std::optional(Share(c.screen->shownPerS, c.rate)) : std::nullopt;
    },
    kFullShare,
    " %",
    "share of the frames asked for that the X server drew",
    "shown on the screen",
    true};

// Latencies have no floor for the y axis and no every-frame line, so the axis grows only from the
// highest median drawn.
const RateFigure kLatencies{[](const CellResult& c) { return c.latencyMedianMs; },
                            [](const CellResult& c) {
                                return c.screen ? c.screen->latencyMedianMs
                                                : std::optional<double>();
                            },
                            0,
                            " ms",
                            "median ms from a frame's tick to its drawn copy",
                            "to the screen",
                            false};

// Counts cells of every display mode and rate, not just the ones drawn; only when some cell has a
// thin value do the legend and the title mention the dotted line.
bool AnyThin(const std::vector<ShareSeries>& series, const RateFigure& figure) {
    return std::any_of(series.begin(), series.end(), [&](const ShareSeries& s) {
        return std::any_of(s.report->cells.begin(), s.report->cells.end(),
                           [&](const CellResult& c) { return figure.thin(c).has_value(); });
    });
}

void DrawHistogram(VectorPicture& picture, const SweepReport& report,
                   const std::vector<std::vector<double>>& intervals,
                   const std::vector<std::string>& modes, const PlotBox& box) {
    // Only cells at the highest rate are binned. At 60 per second the nominal interval is 1000/60
    // ≈ 16.7 ms, so the top is about 50 ms.
    int highRate = 0;
    for (const CellResult& c : report.cells)
        highRate = std::max(highRate, c.rate);
    const double nominal = highRate > 0 ? 1000.0 / highRate : 1;
    const double top = 3 * nominal; // longer intervals go into the last bin
    // One row per mode, with kBins regular bins plus the overflow bin at index kBins. Cells of the
    // same mode at the highest rate add into the same row.
    std::vector<std::vector<int>> counts(modes.size(), std::vector<int>(kBins + 1, 0));
    int highest = 0;
    // intervals pairs with cells by index, and the shorter of the two lists bounds the loop.
    for (size_t i = 0; i < report.cells.size() && i < intervals.size(); ++i) {
        const CellResult& cell = report.cells[i];
        if (cell.rate != highRate)
            continue;
        const size_t m = size_t(std::find(modes.begin(), modes.end(), cell.updateMode) - modes.begin());
        const std::vector<int> binned = BinIntervals(intervals[i], top, kBins);
        // highest tracks the largest summed bin over all modes, and it sets the count axis.
        for (size_t b = 0; b < binned.size(); ++b)
            highest = std::max(highest, counts[m][b] += binned[b]);
    }
    const CountAxis axis = CountAxisFor(highest);
    // The overflow bin is drawn kOverflowWidth bins wide, so the width splits into 64 parts. A
    // 580-wide box gives bins about 9.06 wide, and the overflow bin starts about 543.8 in.
    const double binWidth = box.width / (kBins + kOverflowWidth);
    const double overflowLeft = box.left + kBins * binWidth;
    // Maps a count of 0 to the box's bottom and axis.top to its top edge.
    const auto y = [&](int count) {
        return box.top + box.height - double(count) / axis.top * box.height;
    };
    for (int count = 0; count <= axis.top; count += axis.step) {
        picture.Line({{box.left, y(count)}, {box.left + box.width, y(count)}}, {kGrid, 1});
        picture.Text({box.left - 6, y(count) + 4}, std::to_string(count), kTickSize, 1);
    }
    for (size_t m = 0; m < modes.size(); ++m) {
        // The step outline starts and ends on the bottom edge, and each bin adds a flat top from
        // its left to its right edge. The last bin runs to the box's right edge.
        std::vector<PicturePoint> steps{{box.left, box.top + box.height}};
        for (int b = 0; b <= kBins; ++b) {
            const double left = box.left + b * binWidth;
            const double right = b < kBins ? left + binWidth : box.left + box.width;
            steps.push_back({left, y(counts[m][size_t(b)])});
            steps.push_back({right, y(counts[m][size_t(b)])});
        }
        steps.push_back({box.left + box.width, box.top + box.height});
        picture.Line(std::move(steps), {SeriesColour(m), 1.5});
    }
    // The last bin is set apart: it holds every interval from the top up.
    picture.Line({{overflowLeft, box.top}, {overflowLeft, box.top + box.height}},
                 {{0.5, 0.5, 0.5}, 1, kDashes});
    // Three labels at 0, one and two nominal intervals, placed at thirds of the regular bins'
    // span; the overflow bin gets its own label at its left edge.
    for (int tick = 0; tick < 3; ++tick)
        picture.Text({box.left + kBins * binWidth * tick / 3, box.top + box.height + 15},
                     PlotNumber(nominal * tick) + " ms", kTickSize, 0.5);
    picture.Text({overflowLeft, box.top + box.height + 15}, OverflowLabel(top), kTickSize);
    picture.Text({box.left, box.top - 8},
                 "intervals between ticks at " + std::to_string(highRate) + " per second (count)",
                 kLabelSize);
    picture.Text({box.left + box.width / 2, box.top + box.height + 32}, "interval (ms)",
                 kLabelSize, 0.5);
    picture.Outline(box, kFrameStroke);
}

// The legend's sample of the every-frame line: a 14-point dashed stroke 4 above the baseline y,
// with its words 20 to the right.
void EveryFrameLegend(VectorPicture& picture, double x, double y) {
    picture.Line({{x, y - 4}, {x + 14, y - 4}}, {kEveryFrameGrey, 1, kDashes});
    picture.Text({x + 20, y}, kEveryFrameDrawn, kLabelSize);
}

void DrawAgainstRate(VectorPicture& picture, const std::vector<ShareSeries>& series,
                     const PlotBox& box, double legendX, double legendY,
                     const RateFigure& plotted) {
    // With no series nothing is drawn at all, not even the frame.
    if (series.empty())
        return;
    const std::vector<std::string> modes = ModesOf(series);
    const SweepReport& first = *series.front().report;
    // Only the first series' first cell names the display mode plotted, and it is empty if that
    // series has no cells. Cells of any other display mode are left out of every series.
    const std::string figure = first.cells.empty() ? "" : first.cells.front().displayMode;
    // The cells drawn: the first display mode's, at a rate.
    const auto drawn = [&](const CellResult& c) { return c.displayMode == figure && c.rate > 0; };
    // The x ticks take every positive rate of every cell, whatever its display mode, while the y
    // top looks only at cells drawn.
    std::vector<int> rates;
    double highest = plotted.lowestTop;
    for (const ShareSeries& s : series)
        for (const CellResult& c : s.report->cells) {
            rates.push_back(c.rate);
            if (drawn(c))
                highest =
                    std::max({highest, plotted.thick(c).value_or(0), plotted.thin(c).value_or(0)});
        }
    std::sort(rates.begin(), rates.end());
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    rates.erase(std::remove_if(rates.begin(), rates.end(), [](int r) { return r <= 0; }),
                rates.end());
    // Only the rates measured: one rate alone gets room either side.
    const double low = rates.empty() ? 1 : rates.front(), high = rates.empty() ? 10 : rates.back();
    // Rates 30 and 120 span the axis end to end. A lone 60 gets 30 to 120, so it sits in the
    // middle. With no rates the axis runs from 1 to 10.
    const double xLow = high > low ? low : low / 2, xHigh = high > low ? high : high * 2;
    // Logarithmic in the rate: on 30 to 120, a rate of 60 falls log 2 / log 4, that is half, of
    // the width in.
    const auto x = [&](double rate) {
        return box.left + std::log(rate / xLow) / std::log(xHigh / xLow) * box.width;
    };
    // With nothing above zero the ticks still run to 1; the last tick, not highest itself, becomes
    // the axis top.
    const std::vector<double> yTicks = RoundTicks(0, highest > 0 ? highest : 1, 5);
    const double yHigh = yTicks.back();
    const auto y = [&](double value) { return box.top + box.height - value / yHigh * box.height; };
    for (const double tick : yTicks) {
        picture.Line({{box.left, y(tick)}, {box.left + box.width, y(tick)}}, {kGrid, 1});
        picture.Text({box.left - 6, y(tick) + 4}, PlotNumber(tick) + plotted.unit, kTickSize, 1);
    }
    for (const int rate : rates) {
        picture.Line({{x(rate), box.top}, {x(rate), box.top + box.height}}, {kGrid, 1});
        picture.Text({x(rate), box.top + box.height + 15}, std::to_string(rate), kTickSize, 0.5);
    }
    // The frame first: a mode that drew nothing lies on its bottom edge, and stays seen.
    picture.Outline(box, kFrameStroke);
    if (plotted.everyFrame)
        picture.Line({{box.left, y(kFullShare)}, {box.left + box.width, y(kFullShare)}},
                     {kEveryFrameGrey, 1, kDashes});
    // Each mode of each series gives one thick line through its drawn cells, in the cells' order,
    // plus a thin dotted one. Series differ by their dashes, modes by colour.
    for (size_t m = 0; m < modes.size(); ++m)
        for (const ShareSeries& s : series) {
            std::vector<PicturePoint> thick, thin;
            for (const CellResult& cell : s.report->cells) {
                if (cell.updateMode != modes[m] || !drawn(cell))
                    continue;
                if (const auto value = plotted.thick(cell))
                    thick.push_back({x(cell.rate), y(*value)});
                if (const auto value = plotted.thin(cell))
                    thin.push_back({x(cell.rate), y(*value)});
            }
            picture.Line(thick, {SeriesColour(m), 2, s.dashes});
            // Dotted on either side: the thick line beside it says whose it is.
            picture.Line(thin, {SeriesColour(m), 1.5, kShownDashes});
            // A dot marks each thick point, so a mode measured at one rate alone still shows.
            for (const PicturePoint& p : thick)
                picture.Dot(p, 3, SeriesColour(m));
        }
    PictureLegend(picture, modes, legendX, legendY);
    // at moves one row per mode down from legendY. Without the every-frame entry it steps back a
    // row, so the dotted entry that follows takes that row instead.
    double at = legendY + kLegendRow * double(modes.size());
    if (plotted.everyFrame)
        EveryFrameLegend(picture, legendX, at);
    else
        at -= kLegendRow;
    const bool anyThin = AnyThin(series, plotted);
    const std::string thinLegend = std::string("dotted: ") + plotted.thinWhat;
    if (anyThin)
        picture.Text({legendX, at += kLegendRow}, thinLegend, kLabelSize);
    // Only named series get a legend row, each with a black sample of its dashes.
    for (const ShareSeries& s : series)
        if (!s.name.empty()) {
            at += kLegendRow;
            picture.Line({{legendX, at - 4}, {legendX + 14, at - 4}}, {{0, 0, 0}, 2, s.dashes});
            picture.Text({legendX + 20, at}, s.name, kLabelSize);
        }
    picture.Text({box.left + box.width / 2, box.top + box.height + 32},
                 "frame rate asked for (per second)", kLabelSize, 0.5);
    // The title names the figure and the display mode plotted, with the dotted line's meaning
    // appended only when some cell has it.
    picture.Text({box.left, box.top - 8},
                 std::string(plotted.what) + " (" + figure + ")" +
                     (anyThin ? ", " + thinLegend : ""),
                 kLabelSize);
}

} // namespace

void DrawShares(VectorPicture& picture, const std::vector<ShareSeries>& series, const PlotBox& box,
                double legendX, double legendY) {
    DrawAgainstRate(picture, series, box, legendX, legendY, kShares);
}

void DrawLatencies(VectorPicture& picture, const std::vector<ShareSeries>& series,
                   const PlotBox& box, double legendX, double legendY) {
    DrawAgainstRate(picture, series, box, legendX, legendY, kLatencies);
}

VectorPicture SweepPicture(const SweepReport& report,
                           const std::vector<std::vector<double>>& intervals,
                           const std::vector<CellFrames>& frames) {
    // The plots' width between the margins: 860 − 80 − 200 = 580.
    const double width = kWidth - kLeft - kRight;
    // The page grows below kHeight by the frame plots' height, and DrawFramePlots starts drawing
    // at kHeight.
    VectorPicture picture(kWidth, kHeight + FramePlotsHeight(frames.size()));
    picture.Text({kLeft, 26}, ReportCaption(report), kTitleSize);
    // One unnamed series with no dashes, so its lines are solid and no name row appears in the
    // legend.
    DrawShares(picture, {{&report, "", {}}}, {kLeft, 60, width, 360}, kLegendX, kLegendY);
    // Gathered the same way ModesOf does for one series, so a mode's histogram colour matches its
    // share line.
    std::vector<std::string> modes;
    for (const CellResult& c : report.cells)
        if (std::find(modes.begin(), modes.end(), c.updateMode) == modes.end())
            modes.push_back(c.updateMode);
    DrawHistogram(picture, report, intervals, modes, {kLeft, 500, width, 160});
    DrawFramePlots(picture, frames, kHeight, kLeft, width);
    return picture;
}

void DrawPlot(const SweepReport& report, const std::vector<std::vector<double>>& intervals,
              const std::vector<CellFrames>& frames, const std::string& path) {
    SweepPicture(report, intervals, frames).WriteTo(path);
}

std::string PlotSvg(const SweepReport& report, const std::vector<std::vector<double>>& intervals,
                    const std::vector<CellFrames>& frames) {
    return SweepPicture(report, intervals, frames).Svg();
}
