// An independent count of the pictures a display shows, to set beside the sweep's figures
// for a remote client's screen: DAMAGE on the root, first only gathering for a while the
// bounds of what changes (the remote window's picture, placed anywhere), then after each
// repaint reading that area back and hashing it. A picture counts when its hash differs
// from the last one. Knows nothing of the sweep's markers or code.
//   client_pictures DISPLAY [FIND SECONDS] [COUNT SECONDS]   (defaults 1 and 10)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct ImageDestroyer {
    void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<XImage, ImageDestroyer>;

struct Bounds {
    int left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive
    bool Empty() const { return right <= left || bottom <= top; }
    void Add(const XRectangle& r) {
        if (Empty()) {
            *this = {r.x, r.y, r.x + r.width, r.y + r.height};
            return;
        }
        left = std::min<int>(left, r.x);
        top = std::min<int>(top, r.y);
        right = std::max<int>(right, r.x + r.width);
        bottom = std::max<int>(bottom, r.y + r.height);
    }
};

constexpr uint64_t kFnvOffset = 1469598103934665603ull, kFnvPrime = 1099511628211ull;

uint64_t HashArea(Display* d, Window root, const Bounds& area) {
    ImagePtr image(XGetImage(d, root, area.left, area.top, area.right - area.left,
                             area.bottom - area.top, AllPlanes, ZPixmap));
    if (!image)
        throw std::runtime_error("the area could not be read back");
    uint64_t hash = kFnvOffset;
    for (int y = 0; y < image->height; ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(image->data) + y * image->bytes_per_line;
        for (int x = 0; x < image->width * image->bits_per_pixel / 8; ++x)
            hash = (hash ^ row[x]) * kFnvPrime;
    }
    return hash;
}

// Calls handle(rectangle) for every damage report until the deadline; after each batch of
// reports (none pending), calls batch().
template <typename Rect, typename Batch>
void Watch(Display* d, int damageEvent, Clock::time_point until, Rect handle, Batch batch) {
    pollfd waiting{ConnectionNumber(d), POLLIN, 0};
    while (Clock::now() < until) {
        bool seen = false;
        while (XPending(d)) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == damageEvent + XDamageNotify) {
                handle(reinterpret_cast<XDamageNotifyEvent&>(event).area);
                seen = true;
            }
        }
        if (seen)
            batch();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        poll(&waiting, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)) + 1);
    }
}

int Run(const std::string& name, double findSeconds, double countSeconds) {
    DisplayPtr display(XOpenDisplay(name.c_str()));
    if (!display)
        throw std::runtime_error("cannot open the X display \"" + name + "\"");
    Display* d = display.get();
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(d, &damageEvent, &damageError))
        throw std::runtime_error("the display has no DAMAGE extension");
    const Window root = DefaultRootWindow(d);
    const Damage damage = XDamageCreate(d, root, XDamageReportRawRectangles);

    const auto seconds = [](double s) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    };
    // A repaint of the whole screen (a client starting, a watch reading) says nothing of where
    // the picture is.
    const int rootWidth = DisplayWidth(d, DefaultScreen(d)), rootHeight = DisplayHeight(d, DefaultScreen(d));
    Bounds area;
    Watch(
        d, damageEvent, Clock::now() + seconds(findSeconds),
        [&](const XRectangle& r) {
            if (r.width < rootWidth || r.height < rootHeight)
                area.Add(r);
        },
        [] {});
    if (area.Empty())
        throw std::runtime_error("nothing changed on the screen while the area was sought");

    uint64_t last = HashArea(d, root, area), reads = 0, pictures = 0;
    const auto start = Clock::now();
    Watch(d, damageEvent, start + seconds(countSeconds), [](const XRectangle&) {},
          [&] {
              const uint64_t hash = HashArea(d, root, area);
              ++reads;
              if (hash != last)
                  ++pictures;
              last = hash;
          });
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    XDamageDestroy(d, damage);
    std::printf("area %dx%d+%d+%d: %llu pictures in %.2f s, %.1f per second (%llu reads)\n",
                area.right - area.left, area.bottom - area.top, area.left, area.top,
                static_cast<unsigned long long>(pictures), took, pictures / took,
                static_cast<unsigned long long>(reads));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: client_pictures DISPLAY [FIND SECONDS] [COUNT SECONDS]\n");
        return 2;
    }
    try {
        return Run(argv[1], argc > 2 ? std::stod(argv[2]) : 1.0, argc > 3 ? std::stod(argv[3]) : 10.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "client_pictures: %s\n", e.what());
        return 1;
    }
}
