// Draws the application icon at one size: a monitor whose dark, gridded screen shows a
// green sine wave. Run by the build: make_icon SIZE OUTPUT.png
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Adds a closed sub-path of a rectangle with corners of radius r; the four arcs run in increasing
// angle from the top-right corner and the close joins the last arc to the first.
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Starting a new sub-path keeps the first arc from being joined by a line to the end of an
    // earlier path.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Every coordinate is a fraction of the side s, so the picture scales with the size; the stand is
// drawn first so that the housing, reaching down to 0.76, covers the stand's top at 0.74.
void Draw(cairo_t* cr, double s) {
    // Stand and foot.
    cairo_set_source_rgb(cr, 0.35, 0.36, 0.40);
    cairo_move_to(cr, s * 0.42, s * 0.74);
    cairo_line_to(cr, s * 0.58, s * 0.74);
    cairo_line_to(cr, s * 0.62, s * 0.88);
    cairo_line_to(cr, s * 0.38, s * 0.88);
    cairo_close_path(cr);
    cairo_fill(cr);
    RoundedRect(cr, s * 0.22, s * 0.86, s * 0.56, s * 0.08, s * 0.03);
    cairo_fill(cr);

    // Housing.
    RoundedRect(cr, s * 0.04, s * 0.08, s * 0.92, s * 0.68, s * 0.06);
    cairo_set_source_rgb(cr, 0.62, 0.64, 0.68);
    cairo_fill(cr);

    // Screen with its grid.
    const double x0 = s * 0.10, y0 = s * 0.14, w = s * 0.80, h = s * 0.54;
    cairo_rectangle(cr, x0, y0, w, h);
    cairo_set_source_rgb(cr, 0.06, 0.07, 0.08);
    cairo_fill(cr);
    // Icons under 32 pixels get no grid, and their wave gets a fixed width of 1.6.
    if (s >= 32) {
        cairo_set_source_rgb(cr, 0.18, 0.22, 0.20);
        cairo_set_line_width(cr, s / 128.0 + 0.5);
        // Seven vertical lines cut the screen into eight columns and five horizontal ones into six
        // rows; all twelve are stroked together.
        for (int i = 1; i < 8; ++i) {
            cairo_move_to(cr, x0 + w * i / 8, y0);
            cairo_line_to(cr, x0 + w * i / 8, y0 + h);
        }
        for (int i = 1; i < 6; ++i) {
            cairo_move_to(cr, x0, y0 + h * i / 6);
            cairo_line_to(cr, x0 + w, y0 + h * i / 6);
        }
        cairo_stroke(cr);
    }

    // The wave.
    cairo_set_source_rgb(cr, 0.15, 1.0, 0.25);
    // At 64 pixels the width is 64 / 22, about 2.9.
    cairo_set_line_width(cr, s >= 32 ? s / 22.0 : 1.6);
    // 65 points with t from 0 to 1; 4π t gives two whole periods across 92 % of the width, the
    // amplitude is 34 % of the screen's height about its middle. E.g. i = 8: t = 0.125, sin(π/2) =
    // 1, y = y0 + 0.16 h, the top of the wave.
    for (int i = 0; i <= 64; ++i) {
        const double t = i / 64.0;
        const double x = x0 + w * (0.04 + 0.92 * t);
        const double y = y0 + h * (0.5 - 0.34 * std::sin(t * 4 * M_PI));
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icon SIZE OUTPUT.png\n");
        return 2;
    }
    const int size = std::atoi(argv[1]);
    // Draw receives size as the side s of this square surface.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    Draw(cr, size);
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(surface, argv[2]);
    // The surface is freed before the status is checked, so both the failure and the success path
    // release it.
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
