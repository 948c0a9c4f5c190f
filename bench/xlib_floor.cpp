// The floor of the frame path: a minimal plain-Xlib program that issues the same X
// requests for the same frame as the renderer (two fills, a filled and outlined
// rectangle, the 513- and 97-point polylines, one copy onto a window), with the trace
// points computed once, outside the measurement.
//   xlib_floor WIDTH HEIGHT FRAMES
#include "frame_cost.h"
#include "waveform/traces.h"

#include <X11/Xlib.h>

#include <vector>

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    const int w = std::atoi(argv[1]), h = std::atoi(argv[2]), frames = std::atoi(argv[3]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "xlib_floor: no display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0,
                                              unsigned(w), unsigned(h), 0, 0, 0xC0C0C0);
    XMapWindow(display, window);
    XSync(display, False);
    const Pixmap frame = XCreatePixmap(display, window, unsigned(w + 1), unsigned(h + 1),
                                       unsigned(DefaultDepth(display, screen)));
    XGCValues values{};
    values.line_width = 0;
    values.graphics_exposures = False;
    const GC gc = XCreateGC(display, frame, GCLineWidth | GCGraphicsExposures, &values);

    TraceState traces;
    ComputeTraces(traces, 0, w, h);
    std::vector<XPoint> trace, overlay;
    for (const TPoint& p : traces.TracePoints)
        trace.push_back({short(p.x), short(p.y)});
    for (const TPoint& p : traces.OverlayPoints)
        overlay.push_back({short(p.x), short(p.y)});

    const double client = ClientCpuSeconds(), server = ServerCpuSeconds();
    for (int i = 0; i < frames; ++i) {
        XSetForeground(display, gc, 0x202020);
        XFillRectangle(display, frame, gc, 0, 0, unsigned(w + 1), unsigned(h + 1));
        XSetForeground(display, gc, 0x101010);
        XFillRectangle(display, frame, gc, 4, 4, unsigned(w - 8), unsigned(h - 8));
        XFillRectangle(display, frame, gc, 4, 4, unsigned(w - 8), unsigned(h - 8));
        XSetForeground(display, gc, 0x3C3C3C);
        XDrawRectangle(display, frame, gc, 4, 4, unsigned(w - 9), unsigned(h - 9));
        XSetForeground(display, gc, 0xFFFF00);
        XDrawLines(display, frame, gc, trace.data(), int(trace.size()), CoordModeOrigin);
        XSetForeground(display, gc, 0x00FF00);
        XDrawLines(display, frame, gc, overlay.data(), int(overlay.size()), CoordModeOrigin);
        XCopyArea(display, frame, window, gc, 0, 0, unsigned(w), unsigned(h), 0, 0);
        XSync(display, False);
    }
    PrintCost("plain Xlib (floor)", w, h, ClientCpuSeconds() - client,
              ServerCpuSeconds() - server, frames);
    XCloseDisplay(display);
    return 0;
}
