#pragma once
// What the sweep's pictures share: a Cairo drawing written whole to an SVG or PNG file
// (by the name's ending), colours for series, axes boxes, text and logarithmic scales.
#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

struct PlotColour {
    double r, g, b;
};
// The colour of the i-th series.
PlotColour SeriesColour(size_t i);

struct PlotBox {
    double left, top, width, height;
};

// Draws into path, width × height points, white underneath. Raises std::runtime_error.
void DrawToFile(const std::string& path, double width, double height,
                const std::function<void(cairo_t*)>& draw);
// Text at (x, y) of its baseline; alignX 0 puts its start there, 0.5 its middle, 1 its end.
void PlotText(cairo_t* cr, double x, double y, const std::string& text, double alignX = 0);
// Legends put their entries this far apart.
inline constexpr double kLegendRow = 20;
// Both axes logarithmic, from floor (where values at or below it are shown) to high; the
// grid and labels go at every decade from low up.
struct LogLogAxes {
    PlotBox box;
    double low, high, floor;
    double X(double value) const;
    double Y(double value) const;
};
// A number as short as it reads ("1000", "0.5").
std::string PlotNumber(double value);
