#pragma once
// A picture kept as shapes (lines, rectangles, dots, text) so that one drawing becomes
// either an SVG document whose words stay <text> (selectable, searchable) or Cairo's
// drawing for a PNG. No display.
#include "reports/plot_canvas.h"

#include <cairo.h>

#include <string>
#include <vector>

struct PicturePoint {
    double x, y;
};

// How a line is stroked; no dashes: solid.
struct PictureStroke {
    PlotColour colour{0, 0, 0};
    double width = 1;
    std::vector<double> dashes{};
};

class VectorPicture {
public:
    VectorPicture(double width, double height) : m_width(width), m_height(height) {}
    double Width() const { return m_width; }
    double Height() const { return m_height; }

    void Line(std::vector<PicturePoint> points, const PictureStroke& stroke);
    void Rect(const PlotBox& box, PlotColour fill);
    void Outline(const PlotBox& box, const PictureStroke& stroke);
    void Dot(PicturePoint at, double radius, PlotColour fill);
    // alignX 0 puts the text's start at x, 0.5 its middle, 1 its end; y is its baseline.
    void Text(PicturePoint at, const std::string& text, double size, double alignX = 0,
              PlotColour colour = {0, 0, 0});

    std::string Svg() const;
    void DrawOn(cairo_t* cr) const;
    // Writes an SVG or a PNG by the name's ending. Raises std::runtime_error.
    void WriteTo(const std::string& path) const;

private:
    enum class TShape { Line, Rect, Outline, Dot, Text };
    struct Shape {
        TShape kind;
        std::vector<PicturePoint> points; // a line's; a box's corner and size; a dot's centre
        PictureStroke stroke;             // or the fill's colour
        double size = 0;                  // a dot's radius, a text's font size
        double alignX = 0;
        std::string text{};
    };
    double m_width, m_height;
    std::vector<Shape> m_shapes;
};

// One entry per series from (x, y) down, kLegendRow apart: its colour, then its name.
void PictureLegend(VectorPicture& picture, const std::vector<std::string>& names, double x,
                   double y);

// Text for an SVG or HTML document: & < > " ' as entities, control characters left out.
std::string XmlEscaped(const std::string& text);
