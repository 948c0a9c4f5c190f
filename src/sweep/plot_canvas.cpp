/*
 * Draws plots with cairo into a PNG or SVG file and supplies the pieces a plot is built from.
 * DrawToFile prepares a surface with a white background and a sans-serif face, passes the cairo
 * context to a caller's draw function, and turns a cairo failure into an exception. Inside that
 * function, LogLogAxes maps values to positions in a PlotBox and draws a decade grid, while
 * PlotFrame, PlotLegend and PlotText add the outline, the key and aligned labels. SeriesColour
 * gives the same colour to the same series index in the lines and the legend.
 */
#include "sweep/plot_canvas.h"

#include "sweep/whole_file.h"

#include <cairo-svg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <strings.h>

namespace {

// Six fixed colours; once a plot has more series than that, SeriesColour reuses them in order.
constexpr PlotColour kColours[] = {{0.12, 0.47, 0.71}, {1.0, 0.50, 0.05}, {0.17, 0.63, 0.17},
                                   {0.84, 0.15, 0.16}, {0.58, 0.40, 0.74}, {0.55, 0.34, 0.29}};

// The ending is compared without regard to case, so "plot.SVG" counts as SVG; a suffix longer than
// the text never matches.
bool EndsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

} // namespace

// Wraps around: series 6 gets the colour of series 0, and series 7 that of series 1.
PlotColour SeriesColour(size_t i) { return kColours[i % std::size(kColours)]; }

void DrawToFile(const std::string& path, double width, double height,
                const std::function<void(cairo_t*)>& draw) {
    // Any name that does not end in .svg is drawn as PNG, whatever its extension.
    const bool svg = EndsWith(path, ".svg");
    WriteWhole(path, [&](const std::string& temporary) {
        // The SVG surface writes straight to the temporary path. The image surface is held in
        // memory in whole pixels, so 800.7 becomes 800, and it reaches the file only through the
        // PNG write below.
        cairo_surface_t* surface =
            svg ? cairo_svg_surface_create(temporary.c_str(), width, height)
                : cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(width), int(height));
        cairo_t* cr = cairo_create(surface);
        // The source stays white after this, so a draw function that sets no colour draws in
        // white.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        draw(cr);
        cairo_destroy(cr);
        cairo_status_t status = cairo_surface_status(surface);
        // Each later step runs only while the status is still success, so the first failure
        // decides the message.
        if (status == CAIRO_STATUS_SUCCESS && !svg)
            status = cairo_surface_write_to_png(surface, temporary.c_str());
        // Finishing flushes an SVG surface's output to its file, so the status is read again
        // afterwards. The surface is destroyed before any throw.
        cairo_surface_finish(surface);
        if (status == CAIRO_STATUS_SUCCESS)
            status = cairo_surface_status(surface);
        cairo_surface_destroy(surface);
        if (status != CAIRO_STATUS_SUCCESS)
            throw std::runtime_error("cannot draw \"" + path + "\": " +
                                     cairo_status_to_string(status));
    });
}

void PlotText(cairo_t* cr, double x, double y, const std::string& text, double alignX) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    // alignX moves the start back by a share of the text's advance: 0 starts at x, 0.5 centres on
    // x, and 1 ends at x. A 40-unit label at x = 100 with 0.5 starts at 80.
    cairo_move_to(cr, x - extents.x_advance * alignX, y);
    cairo_show_text(cr, text.c_str());
}

void PlotFrame(cairo_t* cr, const PlotBox& box) {
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, box.left, box.top, box.width, box.height);
    cairo_stroke(cr);
}

void PlotLegend(cairo_t* cr, const std::vector<std::string>& series, double x, double y) {
    cairo_set_font_size(cr, 12);
    for (size_t i = 0; i < series.size(); ++i) {
        const PlotColour c = SeriesColour(i);
        cairo_set_source_rgb(cr, c.r, c.g, c.b);
        cairo_rectangle(cr, x, y + 20 * double(i) - 9, 14, 10);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        PlotText(cr, x + 20, y + 20 * double(i), series[i]);
    }
}

namespace {
// The fraction of the way from low to high on a log scale, times length: with low 1, high 1000 and
// length 300, a value of 10 gives 1/3 × 300 = 100.
double LogAt(double value, double low, double high, double length) {
    return (std::log10(value) - std::log10(low)) / (std::log10(high) - std::log10(low)) * length;
}
} // namespace

double LogLogAxes::X(double value) const {
    // Values under floor are drawn at floor, so a zero gets a position instead of the infinite one
    // log10 would give.
    return box.left + LogAt(std::max(value, floor), floor, high, box.width);
}

double LogLogAxes::Y(double value) const {
    // Measured up from the bottom edge, so larger values sit higher.
    return box.top + box.height - LogAt(std::max(value, floor), floor, high, box.height);
}

void LogLogAxes::Draw(cairo_t* cr) const {
    cairo_set_font_size(cr, 11);
    // One grid line pair and one label pair for each tenfold step from low that is not above high:
    // low 1 and high 1000 give 1, 10, 100 and 1000.
    for (double decade = low; decade <= high; decade *= 10) {
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
        cairo_move_to(cr, X(decade), box.top);
        cairo_line_to(cr, X(decade), box.top + box.height);
        cairo_move_to(cr, box.left, Y(decade));
        cairo_line_to(cr, box.left + box.width, Y(decade));
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        PlotText(cr, X(decade), box.top + box.height + 15, PlotNumber(decade), 0.5);
        PlotText(cr, box.left - 6, Y(decade) + 4, PlotNumber(decade), 1);
    }
}

std::string PlotNumber(double value) {
    char text[32];
    // %g keeps the labels short: 1000 prints as 1000, 1000000 as 1e+06 and 0.01 as 0.01.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}
