/*
 * Draws through Cairo into a file whose kind follows its name. A path ending in .svg, in any
 * letter case, gets an SVG surface that writes to the file; any other path gets an RGB image saved
 * as PNG. DrawToFile draws onto the path WriteWhole hands it, after a white fill and a sans-serif
 * face, and throws the first Cairo status that failed. The rest are helpers for the plots: series
 * colours, text aligned on its advance, logarithmic axes and short numbers.
 */
#include "reports/plot_canvas.h"

#include "reports/whole_file.h"

#include <cairo-svg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <strings.h>

namespace {

// Ten, so that the display paths (seven of them) each get their own.
constexpr PlotColour kColours[] = {{0.12, 0.47, 0.71}, {1.0, 0.50, 0.05},  {0.17, 0.63, 0.17},
                                   {0.84, 0.15, 0.16}, {0.58, 0.40, 0.74}, {0.55, 0.34, 0.29},
                                   {0.89, 0.47, 0.76}, {0.50, 0.50, 0.50}, {0.74, 0.74, 0.13},
                                   {0.09, 0.75, 0.81}};

// Compared without regard to case, so "plot.SVG" counts as SVG.
bool EndsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

} // namespace

// Colours repeat after ten, so series 10 takes the first colour again.
PlotColour SeriesColour(size_t i) { return kColours[i % std::size(kColours)]; }

namespace {

// A Cairo surface and its drawing context, freed on every way out.
struct OwnedSurface {
    explicit OwnedSurface(cairo_surface_t* created) : surface(created) {}
    ~OwnedSurface() { cairo_surface_destroy(surface); }
    // Copying is deleted so each surface is destroyed once.
    OwnedSurface(const OwnedSurface&) = delete;
    OwnedSurface& operator=(const OwnedSurface&) = delete;
    cairo_surface_t* surface;
};
struct OwnedContext {
    explicit OwnedContext(cairo_surface_t* surface) : cr(cairo_create(surface)) {}
    ~OwnedContext() { cairo_destroy(cr); }
    OwnedContext(const OwnedContext&) = delete;
    OwnedContext& operator=(const OwnedContext&) = delete;
    cairo_t* cr;
};

// White underneath, the plots' font, then the drawing; the surface's status after.
cairo_status_t Paint(cairo_surface_t* surface, const std::function<void(cairo_t*)>& draw) {
    // The context is destroyed when Paint returns, before Finish runs on the surface.
    const OwnedContext context(surface);
    cairo_set_source_rgb(context.cr, 1, 1, 1);
    cairo_paint(context.cr);
    cairo_select_font_face(context.cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    draw(context.cr);
    return cairo_surface_status(surface);
}

// Finishes the surface (an SVG is written out then): the first failure of all.
cairo_status_t Finish(cairo_surface_t* surface, cairo_status_t status) {
    cairo_surface_finish(surface);
    // A failure from painting or writing wins over one from finishing.
    return status == CAIRO_STATUS_SUCCESS ? cairo_surface_status(surface) : status;
}

void Check(cairo_status_t status, const std::string& what) {
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot draw " + what + ": " + cairo_status_to_string(status));
}

} // namespace

void DrawToFile(const std::string& path, double width, double height,
                const std::function<void(cairo_t*)>& draw) {
    const bool svg = EndsWith(path, ".svg");
    // The surface is made on the temporary path that WriteWhole passes in, not on path itself.
    WriteWhole(path, [&](const std::string& temporary) {
        const OwnedSurface owned(
            svg ? cairo_svg_surface_create(temporary.c_str(), width, height)
                : cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(width), int(height)));
        cairo_status_t status = Paint(owned.surface, draw);
        // The PNG is written only after painting has succeeded. An SVG needs no step here, because
        // finishing the surface writes it.
        if (status == CAIRO_STATUS_SUCCESS && !svg)
            status = cairo_surface_write_to_png(owned.surface, temporary.c_str());
        // If this throws, OwnedSurface still destroys the surface as the lambda unwinds.
        Check(Finish(owned.surface, status), "\"" + path + "\"");
    });
}

void PlotText(cairo_t* cr, double x, double y, const std::string& text, double alignX) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    // Shifts the start left by a share of the text's advance: an advance of 40 with alignX 0.5
    // starts 20 left of x.
    cairo_move_to(cr, x - extents.x_advance * alignX, y);
    cairo_show_text(cr, text.c_str());
}

namespace {
// Places a value along length by its logarithm: 100 between 1 and 1000 on a length of 300 sits at
// 200.
double LogAt(double value, double low, double high, double length) {
    return (std::log10(value) - std::log10(low)) / (std::log10(high) - std::log10(low)) * length;
}
} // namespace

double LogLogAxes::X(double value) const {
    // Values below floor are raised to it, and floor, not low, is where the axis starts.
    return box.left + LogAt(std::max(value, floor), floor, high, box.width);
}

double LogLogAxes::Y(double value) const {
    // Measured up from the box's bottom edge.
    return box.top + box.height - LogAt(std::max(value, floor), floor, high, box.height);
}

std::string PlotNumber(double value) {
    char text[32];
    // %g keeps six significant digits and drops trailing zeros, so 1234567 becomes "1.23457e+06".
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}
