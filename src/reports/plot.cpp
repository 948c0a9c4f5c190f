#include "reports/plot.h"

#include "reports/histogram.h"
#include "reports/plot_canvas.h"
#include "reports/report.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kWidth = 860, kHeight = 720;
constexpr double kLeft = 80, kRight = 200; // margins; the legend sits on the right
constexpr int kBins = 60;            // of the histogram, up to three nominal intervals
constexpr double kOverflowWidth = 4; // the last bin (all longer intervals), in bins' widths
// The diagonal where every frame asked for is drawn, and its legend entry.
constexpr PlotColour kEveryFrameGrey{0.6, 0.6, 0.6};
constexpr double kDashes[] = {4, 4};
constexpr const char* kEveryFrameDrawn = "every frame drawn";
// Frames shown on the screen: each mode's colour, dotted, thinner.
constexpr double kShownDashes[] = {2, 3};
constexpr const char* kShownLegend = "dotted: shown on screen";

bool AnyShown(const SweepReport& report) {
    return std::any_of(report.cells.begin(), report.cells.end(),
                       [](const CellResult& c) { return c.screen.has_value(); });
}

void DrawRates(cairo_t* cr, const SweepReport& report, const std::vector<std::string>& modes,
               const PlotBox& box) {
    int lowRate = 1000, highRate = 1;
    double highDrawn = 1;
    for (const CellResult& c : report.cells) {
        lowRate = std::min(lowRate, c.rate);
        highRate = std::max(highRate, c.rate);
        highDrawn = std::max(highDrawn, c.drawnPerS.value_or(0));
    }
    const double low = std::pow(10, std::floor(std::log10(lowRate)));
    const double high = std::pow(10, std::ceil(std::log10(std::max({highRate, 10, int(highDrawn)}))));
    const LogLogAxes axes{box, low, high, low / 2}; // none drawn is shown at the floor
    const auto x = [&](double v) { return axes.X(v); };
    const auto y = [&](double v) { return axes.Y(v); };
    axes.Draw(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    PlotText(cr, box.left - 6, y(axes.floor) + 4, "none", 1);
    // Every frame drawn: the diagonal.
    cairo_set_source_rgb(cr, kEveryFrameGrey.r, kEveryFrameGrey.g, kEveryFrameGrey.b);
    cairo_set_dash(cr, kDashes, 2, 0);
    cairo_move_to(cr, x(low), y(low));
    cairo_line_to(cr, x(high), y(high));
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    const std::string figure = report.cells.empty() ? "" : report.cells.front().displayMode;
    for (size_t m = 0; m < modes.size(); ++m) {
        const PlotColour c = SeriesColour(m);
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        cairo_set_line_width(cr, 2);
        bool first = true;
        for (const CellResult& cell : report.cells) {
            if (cell.updateMode != modes[m] || cell.displayMode != figure || !cell.drawnPerS)
                continue;
            if (first)
                cairo_move_to(cr, x(cell.rate), y(*cell.drawnPerS));
            else
                cairo_line_to(cr, x(cell.rate), y(*cell.drawnPerS));
            first = false;
        }
        cairo_stroke(cr);
        // Beside it, the frames that reached the screen, where the screen was watched.
        cairo_set_line_width(cr, 1.5);
        cairo_set_dash(cr, kShownDashes, 2, 0);
        first = true;
        for (const CellResult& cell : report.cells) {
            if (cell.updateMode != modes[m] || cell.displayMode != figure || !cell.screen)
                continue;
            (first ? cairo_move_to : cairo_line_to)(cr, x(cell.rate), y(cell.screen->shownPerS));
            first = false;
        }
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
        for (const CellResult& cell : report.cells)
            if (cell.updateMode == modes[m] && cell.displayMode == figure && cell.drawnPerS) {
                cairo_arc(cr, x(cell.rate), y(*cell.drawnPerS), 3, 0, 2 * M_PI);
                cairo_fill(cr);
            }
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_font_size(cr, 12);
    PlotText(cr, box.left + box.width / 2, box.top + box.height + 32,
         "frame rate asked for (per second)", 0.5);
    PlotText(cr, box.left, box.top - 8,
             "frames the X server drew per second (" + figure + ")" +
                 (AnyShown(report) ? ", dotted: frames shown on the screen" : ""));
    PlotFrame(cr, box);
}

void DrawHistogram(cairo_t* cr, const SweepReport& report,
                   const std::vector<std::vector<double>>& intervals,
                   const std::vector<std::string>& modes, const PlotBox& box) {
    int highRate = 0;
    for (const CellResult& c : report.cells)
        highRate = std::max(highRate, c.rate);
    const double nominal = highRate > 0 ? 1000.0 / highRate : 1;
    const double top = 3 * nominal; // longer intervals go into the last bin
    std::vector<std::vector<int>> counts(modes.size(), std::vector<int>(kBins + 1, 0));
    int highest = 0;
    for (size_t i = 0; i < report.cells.size() && i < intervals.size(); ++i) {
        const CellResult& cell = report.cells[i];
        if (cell.rate != highRate)
            continue;
        const size_t m = size_t(std::find(modes.begin(), modes.end(), cell.updateMode) - modes.begin());
        const std::vector<int> binned = BinIntervals(intervals[i], top, kBins);
        for (size_t b = 0; b < binned.size(); ++b)
            highest = std::max(highest, counts[m][b] += binned[b]);
    }
    const CountAxis axis = CountAxisFor(highest);
    const double binWidth = box.width / (kBins + kOverflowWidth);
    const double overflowLeft = box.left + kBins * binWidth;
    const auto y = [&](int count) {
        return box.top + box.height - double(count) / axis.top * box.height;
    };
    cairo_set_font_size(cr, 11);
    for (int count = 0; count <= axis.top; count += axis.step) {
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
        cairo_move_to(cr, box.left, y(count));
        cairo_line_to(cr, box.left + box.width, y(count));
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        PlotText(cr, box.left - 6, y(count) + 4, std::to_string(count), 1);
    }
    for (size_t m = 0; m < modes.size(); ++m) {
        const PlotColour c = SeriesColour(m);
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        cairo_set_line_width(cr, 1.5);
        cairo_move_to(cr, box.left, box.top + box.height);
        for (int b = 0; b <= kBins; ++b) {
            const double left = box.left + b * binWidth;
            const double right = b < kBins ? left + binWidth : box.left + box.width;
            cairo_line_to(cr, left, y(counts[m][size_t(b)]));
            cairo_line_to(cr, right, y(counts[m][size_t(b)]));
        }
        cairo_line_to(cr, box.left + box.width, box.top + box.height);
        cairo_stroke(cr);
    }
    // The last bin is set apart: it holds every interval from the top up.
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_set_line_width(cr, 1);
    cairo_set_dash(cr, kDashes, 2, 0);
    cairo_move_to(cr, overflowLeft, box.top);
    cairo_line_to(cr, overflowLeft, box.top + box.height);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_font_size(cr, 11);
    for (int tick = 0; tick < 3; ++tick)
        PlotText(cr, box.left + kBins * binWidth * tick / 3, box.top + box.height + 15,
                 PlotNumber(nominal * tick) + " ms", 0.5);
    PlotText(cr, overflowLeft, box.top + box.height + 15, OverflowLabel(top));
    cairo_set_font_size(cr, 12);
    PlotText(cr, box.left, box.top - 8,
         "intervals between ticks at " + std::to_string(highRate) + " per second (count)");
    PlotText(cr, box.left + box.width / 2, box.top + box.height + 32, "interval (ms)", 0.5);
    PlotFrame(cr, box);
}

// The legend's entry for the dashed diagonal, in the row after the series'.
void EveryFrameLegend(cairo_t* cr, double x, double y) {
    cairo_set_source_rgb(cr, kEveryFrameGrey.r, kEveryFrameGrey.g, kEveryFrameGrey.b);
    cairo_set_line_width(cr, 1);
    cairo_set_dash(cr, kDashes, 2, 0);
    cairo_move_to(cr, x, y - 4);
    cairo_line_to(cr, x + 14, y - 4);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_font_size(cr, 12);
    PlotText(cr, x + 20, y, kEveryFrameDrawn);
}

void Draw(cairo_t* cr, const SweepReport& report, const std::vector<std::vector<double>>& intervals) {
    std::vector<std::string> modes;
    for (const CellResult& c : report.cells)
        if (std::find(modes.begin(), modes.end(), c.updateMode) == modes.end())
            modes.push_back(c.updateMode);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_font_size(cr, 15);
    PlotText(cr, kLeft, 26, ReportCaption(report));
    const double width = kWidth - kLeft - kRight;
    DrawRates(cr, report, modes, {kLeft, 60, width, 360});
    DrawHistogram(cr, report, intervals, modes, {kLeft, 500, width, 160});
    const double legendX = kWidth - kRight + 24, legendY = 80;
    PlotLegend(cr, modes, legendX, legendY);
    EveryFrameLegend(cr, legendX, legendY + kLegendRow * double(modes.size()));
    if (AnyShown(report)) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_font_size(cr, 12);
        PlotText(cr, legendX, legendY + kLegendRow * double(modes.size() + 1), kShownLegend);
    }
}

} // namespace

void DrawPlot(const SweepReport& report, const std::vector<std::vector<double>>& intervals,
              const std::string& path) {
    DrawToFile(path, kWidth, kHeight, [&](cairo_t* cr) { Draw(cr, report, intervals); });
}

std::string PlotSvg(const SweepReport& report, const std::vector<std::vector<double>>& intervals) {
    return DrawToSvg(kWidth, kHeight, [&](cairo_t* cr) { Draw(cr, report, intervals); });
}
