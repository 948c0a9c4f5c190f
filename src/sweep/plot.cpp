/*
 * Draws a sweep report as one 860 by 720 picture. At the top is a log-log plot of the frames the X
 * server drew against the rate asked for, one coloured line per update mode. Below it is a
 * histogram of tick intervals at the highest rate, with a legend on the right. Draw paints the
 * background, collects the modes in the order the cells first name them, and lays out the three
 * parts; that order gives each mode the same colour everywhere. DrawPlot renders through
 * WriteWhole into the temporary path it is handed, as SVG when the path ends in .svg and as PNG
 * otherwise.
 */
#include "sweep/plot.h"

#include "sweep/whole_file.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <map>
#include <stdexcept>

namespace {

// Both boxes are 860 - 80 - 200 = 580 wide.
constexpr double kWidth = 860, kHeight = 720;
constexpr double kLeft = 80, kRight = 200; // margins; the legend sits on the right
constexpr int kBins = 60;

struct Colour {
    double r, g, b;
};
// A mode gets the colour at its index modulo six, so a seventh mode repeats the first colour.
constexpr Colour kModeColours[] = {{0.12, 0.47, 0.71}, {1.0, 0.50, 0.05}, {0.17, 0.63, 0.17},
                                   {0.84, 0.15, 0.16}, {0.58, 0.40, 0.74}, {0.55, 0.34, 0.29}};

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

struct Box {
    double left, top, width, height;
};

// alignX is the share of the text's advance moved left of x: 0 starts the text at x, 0.5 centres
// it, 1 ends it there.
void Text(cairo_t* cr, double x, double y, const std::string& text, double alignX = 0) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_move_to(cr, x - extents.x_advance * alignX, y);
    cairo_show_text(cr, text.c_str());
}

void Frame(cairo_t* cr, const Box& box) {
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, box.left, box.top, box.width, box.height);
    cairo_stroke(cr);
}

// Log axis from low to high: the position of value within the box's width (or height).
double LogAt(double value, double low, double high, double length) {
    // value, low and high must be positive, and low must differ from high. For 10 on an axis from
    // 0.5 to 1000: (1 + 0.301) / (3 + 0.301) ≈ 0.39 of the length.
    return (std::log10(value) - std::log10(low)) / (std::log10(high) - std::log10(low)) * length;
}

void DrawRates(cairo_t* cr, const SweepReport& report, const std::vector<std::string>& modes,
               const Box& box) {
    // The starting values are beaten by any cell, so with cells present these become the real
    // lowest and highest rate.
    int lowRate = 1000, highRate = 1;
    double highDrawn = 1;
    for (const CellResult& c : report.cells) {
        lowRate = std::min(lowRate, c.rate);
        highRate = std::max(highRate, c.rate);
        highDrawn = std::max(highDrawn, c.drawnPerS);
    }
    // Rounded to whole decades: rates 1 to 1000 with 1200 drawn give low 1 and high 10000. The 10
    // keeps high above low when every rate is 1.
    const double low = std::pow(10, std::floor(std::log10(lowRate)));
    const double high = std::pow(10, std::ceil(std::log10(std::max({highRate, 10, int(highDrawn)}))));
    // Both axes span floor to high, so the dashed diagonal is exactly "drew what was asked". y
    // clamps anything below floor, so a cell that drew 0 sits on the "none" line instead of taking
    // log10(0).
    const double floor = low / 2; // where none drawn is shown
    const auto x = [&](double v) { return box.left + LogAt(v, floor, high, box.width); };
    const auto y = [&](double v) {
        return box.top + box.height - LogAt(std::max(v, floor), floor, high, box.height);
    };
    cairo_set_font_size(cr, 11);
    for (double decade = low; decade <= high; decade *= 10) {
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
        cairo_move_to(cr, x(decade), box.top);
        cairo_line_to(cr, x(decade), box.top + box.height);
        cairo_move_to(cr, box.left, y(decade));
        cairo_line_to(cr, box.left + box.width, y(decade));
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        Text(cr, x(decade), box.top + box.height + 15, Number(decade), 0.5);
        Text(cr, box.left - 6, y(decade) + 4, Number(decade), 1);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    Text(cr, box.left - 6, y(floor) + 4, "none", 1);
    // Every frame drawn: the diagonal.
    cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
    const double dashes[] = {4, 4};
    cairo_set_dash(cr, dashes, 2, 0);
    cairo_move_to(cr, x(low), y(low));
    cairo_line_to(cr, x(high), y(high));
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    // Only cells of the first cell's display mode are plotted, and the heading names it.
    const std::string figure = report.cells.empty() ? "" : report.cells.front().displayMode;
    for (size_t m = 0; m < modes.size(); ++m) {
        const Colour& c = kModeColours[m % std::size(kModeColours)];
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        cairo_set_line_width(cr, 2);
        bool first = true;
        // The line joins the mode's cells in report order; the dots are drawn after the stroke
        // because stroking clears the path.
        for (const CellResult& cell : report.cells) {
            if (cell.updateMode != modes[m] || cell.displayMode != figure)
                continue;
            if (first)
                cairo_move_to(cr, x(cell.rate), y(cell.drawnPerS));
            else
                cairo_line_to(cr, x(cell.rate), y(cell.drawnPerS));
            first = false;
        }
        cairo_stroke(cr);
        for (const CellResult& cell : report.cells)
            if (cell.updateMode == modes[m] && cell.displayMode == figure) {
                cairo_arc(cr, x(cell.rate), y(cell.drawnPerS), 3, 0, 2 * M_PI);
                cairo_fill(cr);
            }
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_font_size(cr, 12);
    Text(cr, box.left + box.width / 2, box.top + box.height + 32,
         "frame rate asked for (per second)", 0.5);
    Text(cr, box.left, box.top - 8, "frames the X server drew per second (" + figure + ")");
    Frame(cr, box);
}

void DrawHistogram(cairo_t* cr, const SweepReport& report,
                   const std::vector<std::vector<double>>& intervals,
                   const std::vector<std::string>& modes, const Box& box) {
    // With no cells, highRate stays 0 and the nominal interval falls back to 1 ms.
    int highRate = 0;
    for (const CellResult& c : report.cells)
        highRate = std::max(highRate, c.rate);
    // At 1000 per second, the nominal interval is 1 ms, the axis ends at 3 ms and each of the 60
    // bins spans 0.05 ms. So 0.12 ms falls in bin 2, 10 ms is clamped into bin 59 and a negative
    // interval into bin 0.
    const double nominal = highRate > 0 ? 1000.0 / highRate : 1;
    const double top = 3 * nominal; // longer intervals go into the last bin
    std::vector<std::vector<int>> counts(modes.size(), std::vector<int>(kBins, 0));
    int highest = 1;
    // intervals[i] belongs to cells[i], and the loop stops at whichever is shorter.
    for (size_t i = 0; i < report.cells.size() && i < intervals.size(); ++i) {
        const CellResult& cell = report.cells[i];
        if (cell.rate != highRate)
            continue;
        // Every cell's mode is in modes, since Draw built the list from these same cells.
        const size_t m = size_t(std::find(modes.begin(), modes.end(), cell.updateMode) - modes.begin());
        for (double interval : intervals[i]) {
            const int bin = std::clamp(int(interval / top * kBins), 0, kBins - 1);
            // The tallest bin across all modes sets the common height, so the modes can be
            // compared; it starts at 1 so an empty histogram does not divide by zero.
            highest = std::max(highest, ++counts[m][bin]);
        }
    }
    const double binWidth = box.width / kBins;
    for (size_t m = 0; m < modes.size(); ++m) {
        const Colour& c = kModeColours[m % std::size(kModeColours)];
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        cairo_set_line_width(cr, 1.5);
        cairo_move_to(cr, box.left, box.top + box.height);
        // Each bin is a flat step, and the outline starts and ends on the baseline.
        for (int b = 0; b < kBins; ++b) {
            const double h = box.top + box.height - double(counts[m][b]) / highest * box.height;
            cairo_line_to(cr, box.left + b * binWidth, h);
            cairo_line_to(cr, box.left + (b + 1) * binWidth, h);
        }
        cairo_line_to(cr, box.left + box.width, box.top + box.height);
        cairo_stroke(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_font_size(cr, 11);
    for (int tick = 0; tick <= 3; ++tick)
        Text(cr, box.left + box.width * tick / 3, box.top + box.height + 15,
             Number(nominal * tick) + " ms", 0.5);
    cairo_set_font_size(cr, 12);
    Text(cr, box.left, box.top - 8,
         "intervals between ticks at " + std::to_string(highRate) + " per second (count)");
    Text(cr, box.left + box.width / 2, box.top + box.height + 32, "interval (ms)", 0.5);
    Frame(cr, box);
}

// Rows are 20 apart, and each swatch sits just above its text's baseline.
void DrawLegend(cairo_t* cr, const std::vector<std::string>& modes, double x, double y) {
    cairo_set_font_size(cr, 12);
    for (size_t m = 0; m < modes.size(); ++m) {
        const Colour& c = kModeColours[m % std::size(kModeColours)];
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        cairo_rectangle(cr, x, y + 20 * double(m) - 9, 14, 10);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        Text(cr, x + 20, y + 20 * double(m), modes[m]);
    }
}

void Draw(cairo_t* cr, const SweepReport& report, const std::vector<std::vector<double>>& intervals) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    std::vector<std::string> modes;
    for (const CellResult& c : report.cells)
        if (std::find(modes.begin(), modes.end(), c.updateMode) == modes.end())
            modes.push_back(c.updateMode);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_font_size(cr, 15);
    Text(cr, kLeft, 26, "Tamrix Display sweep: " + report.machine.xServer + ", " + report.started);
    const double width = kWidth - kLeft - kRight;
    // The rate box spans 60 to 420 and the histogram 500 to 660, leaving room for their axis
    // labels at +32 below each box.
    DrawRates(cr, report, modes, {kLeft, 60, width, 360});
    DrawHistogram(cr, report, intervals, modes, {kLeft, 500, width, 160});
    DrawLegend(cr, modes, kWidth - kRight + 24, 80);
}

} // namespace

namespace {
// Any case: "plot.SVG" counts as SVG.
bool EndsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}
} // namespace

void DrawPlot(const SweepReport& report, const std::vector<std::vector<double>>& intervals,
              const std::string& path) {
    WriteWhole(path, [&](const std::string& temporary) {
        // An SVG surface writes into the temporary file as it draws. Any other ending gets an
        // in-memory RGB24 image that becomes a PNG below.
        cairo_surface_t* surface =
            EndsWith(path, ".svg")
                ? cairo_svg_surface_create(temporary.c_str(), kWidth, kHeight)
                : cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(kWidth), int(kHeight));
        cairo_t* cr = cairo_create(surface);
        Draw(cr, report, intervals);
        cairo_destroy(cr);
        cairo_status_t status = cairo_surface_status(surface);
        // The PNG is written only if drawing succeeded, so an earlier error is the one reported.
        if (status == CAIRO_STATUS_SUCCESS && !EndsWith(path, ".svg"))
            status = cairo_surface_write_to_png(surface, temporary.c_str());
        // Finishing flushes the SVG to its file, so the status is read again after it.
        cairo_surface_finish(surface);
        if (status == CAIRO_STATUS_SUCCESS)
            status = cairo_surface_status(surface);
        cairo_surface_destroy(surface);
        // Throwing inside the callback reports the final path, not the temporary one.
        if (status != CAIRO_STATUS_SUCCESS)
            throw std::runtime_error("cannot draw \"" + path + "\": " +
                                     cairo_status_to_string(status));
    });
}
