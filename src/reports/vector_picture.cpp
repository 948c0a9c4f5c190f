/*
 * Stores drawing calls as Shape records and replays them in the same order, either as SVG markup
 * or through Cairo, so later shapes paint over earlier ones in both. WriteTo chooses between the
 * two by the file name's ending. Every stored shape keeps at least one point, which both renderers
 * read through points.front(). A box's second point holds its width and height, not a corner.
 */
#include "reports/vector_picture.h"

#include "reports/whole_file.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string s = text;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

std::string Colour(PlotColour c) {
    char text[16];
    // Each channel, taken as 0 to 1, is scaled to 0 to 255 and rounded: 0.5 gives 128, written as
    // 80.
    std::snprintf(text, sizeof text, "#%02x%02x%02x", int(std::lround(c.r * 255)),
                  int(std::lround(c.g * 255)), int(std::lround(c.b * 255)));
    return text;
}

std::string StrokeAttributes(const PictureStroke& s) {
    // Setting fill to none keeps polylines and outlines from being filled, since SVG fills shapes
    // black by default.
    std::string out = " fill=\"none\" stroke=\"" + Colour(s.colour) + "\" stroke-width=\"" +
                      Number(s.width) + "\"";
    if (!s.dashes.empty()) {
        out += " stroke-dasharray=\"";
        for (size_t i = 0; i < s.dashes.size(); ++i)
            out += (i ? "," : "") + Number(s.dashes[i]);
        out += "\"";
    }
    return out;
}

const char* Anchor(double alignX) {
    // Snaps the fractional alignment to SVG's three anchors: 0.6 counts as the middle, 0.8 as the
    // end.
    return alignX >= 0.75 ? "end" : alignX >= 0.25 ? "middle" : "start";
}

void SetColour(cairo_t* cr, PlotColour c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

void SetStroke(cairo_t* cr, const PictureStroke& s) {
    SetColour(cr, s.colour);
    cairo_set_line_width(cr, s.width);
    // An empty dash list gives a solid line.
    cairo_set_dash(cr, s.dashes.data(), int(s.dashes.size()), 0);
}

} // namespace

std::string XmlEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default:
            // Bytes from 0x80 up are kept, so UTF-8 text passes through. Tabs, newlines, other
            // control characters and DEL are dropped.
            if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
                out += c;
        }
    }
    return out;
}

void PictureLegend(VectorPicture& picture, const std::vector<std::string>& names, double x,
                   double y) {
    constexpr double kNameSize = 12;
    for (size_t i = 0; i < names.size(); ++i) {
        // The swatch runs from 9 units above the baseline to 1 below, so it sits beside the
        // 12-unit name written 20 units to its right.
        const double at = y + kLegendRow * double(i);
        picture.Rect({x, at - 9, 14, 10}, SeriesColour(i));
        picture.Text({x + 20, at}, names[i], kNameSize);
    }
}

void VectorPicture::Line(std::vector<PicturePoint> points, const PictureStroke& stroke) {
    // A line of fewer than two points is dropped, not stored, which keeps points.front() valid and
    // every polyline drawable.
    if (points.size() >= 2)
        m_shapes.push_back({TShape::Line, std::move(points), stroke});
}

void VectorPicture::Rect(const PlotBox& box, PlotColour fill) {
    // The second point carries the width and height, and the fill goes in the stroke's colour.
    m_shapes.push_back({TShape::Rect, {{box.left, box.top}, {box.width, box.height}}, {fill}});
}

void VectorPicture::Outline(const PlotBox& box, const PictureStroke& stroke) {
    m_shapes.push_back({TShape::Outline, {{box.left, box.top}, {box.width, box.height}}, stroke});
}

void VectorPicture::Dot(PicturePoint at, double radius, PlotColour fill) {
    m_shapes.push_back({TShape::Dot, {at}, {fill}, radius});
}

void VectorPicture::Text(PicturePoint at, const std::string& text, double size, double alignX,
                         PlotColour colour) {
    m_shapes.push_back({TShape::Text, {at}, {colour}, size, alignX, text});
}

std::string VectorPicture::Svg() const {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(m_width) +
                      "\" height=\"" + Number(m_height) + "\" viewBox=\"0 0 " + Number(m_width) +
                      " " + Number(m_height) + "\" font-family=\"sans-serif\">\n"
                      "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    for (const Shape& s : m_shapes) {
        const PicturePoint& p = s.points.front();
        switch (s.kind) {
        case TShape::Line: {
            out += "<polyline points=\"";
            for (size_t i = 0; i < s.points.size(); ++i)
                out += (i ? " " : "") + Number(s.points[i].x) + "," + Number(s.points[i].y);
            out += "\"" + StrokeAttributes(s.stroke) + "/>\n";
            break;
        }
        case TShape::Rect:
        case TShape::Outline:
            out += "<rect x=\"" + Number(p.x) + "\" y=\"" + Number(p.y) + "\" width=\"" +
                   Number(s.points[1].x) + "\" height=\"" + Number(s.points[1].y) + "\"" +
                   (s.kind == TShape::Rect ? " fill=\"" + Colour(s.stroke.colour) + "\""
                                           : StrokeAttributes(s.stroke)) +
                   "/>\n";
            break;
        case TShape::Dot:
            out += "<circle cx=\"" + Number(p.x) + "\" cy=\"" + Number(p.y) + "\" r=\"" +
                   Number(s.size) + "\" fill=\"" + Colour(s.stroke.colour) + "\"/>\n";
            break;
        case TShape::Text:
            out += "<text x=\"" + Number(p.x) + "\" y=\"" + Number(p.y) + "\" font-size=\"" +
                   Number(s.size) + "\" text-anchor=\"" + Anchor(s.alignX) + "\" fill=\"" +
                   Colour(s.stroke.colour) + "\">" + XmlEscaped(s.text) + "</text>\n";
            break;
        }
    }
    return out + "</svg>\n";
}

void VectorPicture::DrawOn(cairo_t* cr) const {
    for (const Shape& s : m_shapes) {
        const PicturePoint& p = s.points.front();
        switch (s.kind) {
        case TShape::Line:
            SetStroke(cr, s.stroke);
            cairo_move_to(cr, p.x, p.y);
            for (size_t i = 1; i < s.points.size(); ++i)
                cairo_line_to(cr, s.points[i].x, s.points[i].y);
            cairo_stroke(cr);
            break;
        case TShape::Rect:
            SetColour(cr, s.stroke.colour);
            cairo_rectangle(cr, p.x, p.y, s.points[1].x, s.points[1].y);
            cairo_fill(cr);
            break;
        case TShape::Outline:
            SetStroke(cr, s.stroke);
            cairo_rectangle(cr, p.x, p.y, s.points[1].x, s.points[1].y);
            cairo_stroke(cr);
            break;
        case TShape::Dot:
            SetColour(cr, s.stroke.colour);
            cairo_arc(cr, p.x, p.y, s.size, 0, 2 * M_PI);
            cairo_fill(cr);
            break;
        case TShape::Text:
            SetColour(cr, s.stroke.colour);
            cairo_set_font_size(cr, s.size);
            PlotText(cr, p.x, p.y, s.text, s.alignX);
            break;
        }
    }
    // Leaves the context solid, so drawing done after this is not dashed by the last stroke.
    cairo_set_dash(cr, nullptr, 0, 0);
}

void VectorPicture::WriteTo(const std::string& path) const {
    // Only a lower- or upper-case ".svg" ending selects SVG. Every other name, including mixed
    // case such as ".Svg", goes to DrawToFile through DrawOn.
    if (path.size() >= 4 && (path.ends_with(".svg") || path.ends_with(".SVG")))
        WriteWhole(path, Svg());
    else
        DrawToFile(path, m_width, m_height, [&](cairo_t* cr) { DrawOn(cr); });
}
