// What a pixmap made and freed for every frame costs an X server: the toolkit's double
// buffer does that on every repaint in the server update modes. N frames of (create a
// frame-sized pixmap, fill it, copy it to a window, free it) beside N frames of (fill,
// copy) on one kept pixmap, each with a round trip every 64 frames as the toolkit makes.
// Run it on each display path: Xwayland backs every pixmap with shared memory of its own.
//   pixmap_churn [FRAMES] [WIDTH HEIGHT]   (default 2000, 469 x 292), on $DISPLAY
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kFramesPerRoundTrip = 64;

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 2000;
    const unsigned width = argc > 3 ? unsigned(std::atoi(argv[2])) : 469;
    const unsigned height = argc > 3 ? unsigned(std::atoi(argv[3])) : 292;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "pixmap_churn: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const unsigned depth = unsigned(DefaultDepth(display, screen));
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width + 4,
                                              height + 4, 0, 0, 0);
    XMapWindow(display, window);
    const GC gc = XCreateGC(display, window, 0, nullptr);
    XSync(display, False);
    for (const bool kept : {false, true}) {
        const Pixmap keep = XCreatePixmap(display, window, width, height, depth);
        const double start = Seconds();
        for (int i = 0; i < frames; ++i) {
            const Pixmap frame = kept ? keep : XCreatePixmap(display, window, width, height, depth);
            XSetForeground(display, gc, (unsigned long)(i)*2654435761UL);
            XFillRectangle(display, frame, gc, 0, 0, width, height);
            XCopyArea(display, frame, window, gc, 0, 0, width, height, 2, 2);
            if (!kept)
                XFreePixmap(display, frame);
            if (i % kFramesPerRoundTrip == kFramesPerRoundTrip - 1)
                XSync(display, False);
        }
        XSync(display, False);
        const double took = Seconds() - start;
        std::printf("%-24s %8.0f frames/s %9.1f us per frame\n",
                    kept ? "one kept pixmap" : "a new pixmap per frame", frames / took,
                    took / frames * 1e6);
        XFreePixmap(display, keep);
    }
    XFreeGC(display, gc);
    XCloseDisplay(display);
    return 0;
}
