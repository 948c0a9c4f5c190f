#include "observers/screen_watch.h"

#include "figures/frame_marker.h"
#include "observers/xlib_errors.h"
#include "platform/application.h"
#include "platform/sysutils.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <ctime>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

struct ScreenWatch::Connection {
    Display* display = nullptr;
    Damage damage = 0;
    int eventBase = 0;
    Window root = 0, window = 0;
    Atom stamp = 0;
    int rootWidth = 0, rootHeight = 0; // follows the screen's size changes
    std::unique_ptr<XlibErrorTrap> errors; // outlives the display
    ~Connection() {
        if (!display)
            return;
        if (damage)
            XDamageDestroy(display, damage);
        XCloseDisplay(display);
    }
};

namespace {

// Repaints reported and not yet read, at most; a longer run is settled as unread.
constexpr size_t kMostPending = 4096;
// Reads start at least this far apart. A read costs the X server a round trip, about as
// much as the copy it looks at; repaints that come faster are still counted, and the
// read after them shows the last. Shorter than the screen's refresh period, so that a
// compositor's every repaint is read.
constexpr int64_t kReadGapNs = 5000000;

} // namespace

ScreenWatch::ScreenWatch(const std::string& display, uint64_t window, const TRect& box,
                         const TRect& marker, size_t capacity)
    : m_connection(std::make_unique<Connection>()), m_box(box), m_marker(marker),
      m_updates(capacity) {
    m_pending.reserve(kMostPending);
    m_pixels.resize(size_t(marker.right - marker.left) * size_t(marker.bottom - marker.top));
    Connection& c = *m_connection;
    c.display = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (!c.display)
        throw std::runtime_error("cannot open a connection to the X display \"" + display +
                                 "\" to watch the screen");
    int errorBase = 0;
    if (!XDamageQueryExtension(c.display, &c.eventBase, &errorBase))
        throw std::runtime_error("the X server has no DAMAGE extension");
    int major = 0, minor = 0;
    XDamageQueryVersion(c.display, &major, &minor);
    c.errors = std::make_unique<XlibErrorTrap>(c.display);
    c.root = DefaultRootWindow(c.display);
    c.window = Window(window);
    m_colours = PixelColours::For(c.display, DefaultScreen(c.display));
    // The root's size is asked after its changes are selected: none can come unseen.
    XSelectInput(c.display, c.root, StructureNotifyMask);
    Window rootOfRoot = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (XGetGeometry(c.display, c.root, &rootOfRoot, &x, &y, &width, &height, &border, &depth)) {
        c.rootWidth = int(width);
        c.rootHeight = int(height);
    }
    c.stamp = XInternAtom(c.display, kStampProperty, False);
    // The window moves with each of its ancestors; the window itself is stamped.
    for (Window w = c.window; w && w != c.root;) {
        const long stamped = w == c.window ? PropertyChangeMask : NoEventMask;
        XSelectInput(c.display, w, StructureNotifyMask | stamped);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(c.display, w, &root, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        w = parent;
    }
    Locate();
    c.damage = XDamageCreate(c.display, c.root, XDamageReportRawRectangles);
    XSync(c.display, False);
    m_watch.Start("screen watch", [this] { Watch(); });
}

ScreenWatch::~ScreenWatch() {
    m_watch.Stop();
}

void ScreenWatch::Locate() {
    Connection& c = *m_connection;
    int x = 0, y = 0;
    Window child = 0;
    if (XTranslateCoordinates(c.display, c.window, c.root, m_box.left, m_box.top, &x, &y, &child))
        m_onScreen = RectAt(x, y, Width(m_box), Height(m_box));
    m_origin.store(uint64_t(uint32_t(m_onScreen.left)) << 32 | uint32_t(m_onScreen.top),
                   std::memory_order_release);
}

TRect ScreenWatch::OnScreen() const {
    const uint64_t origin = m_origin.load(std::memory_order_acquire);
    return RectAt(int32_t(uint32_t(origin >> 32)), int32_t(uint32_t(origin)), Width(m_box),
                  Height(m_box));
}

uint64_t ScreenWatch::Errors() const { return m_connection->errors->Count(); }

void ScreenWatch::Handle(const XEvent& event) {
    Connection& c = *m_connection;
    if (event.type == ConfigureNotify && event.xconfigure.window == c.root) {
        if (event.xconfigure.width != c.rootWidth || event.xconfigure.height != c.rootHeight)
            m_screenResizes.fetch_add(1, std::memory_order_acq_rel);
        c.rootWidth = event.xconfigure.width;
        c.rootHeight = event.xconfigure.height;
        return;
    }
    if (event.type == ConfigureNotify || event.type == ReparentNotify) {
        Locate();
        return;
    }
    if (event.type == PropertyNotify && event.xproperty.window == c.window &&
        event.xproperty.atom == c.stamp) {
        m_stamps.Note(m_updates.Count() + m_pending.size());
        return;
    }
    if (event.type != m_connection->eventBase + XDamageNotify)
        return;
    const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
    // One repaint may come as several rectangles: all but the last say more follow.
    if (!m_groupOpen)
        m_groupCounted = false;
    m_groupOpen = damage.more;
    const TRect area = RectAt(damage.area.x, damage.area.y, damage.area.width, damage.area.height);
    if (m_groupCounted || !Overlap(area, m_onScreen))
        return;
    m_groupCounted = true;
    if (m_pending.size() == kMostPending)
        Settle(m_pending.size(), kFrameUnread);
    m_pending.push_back({event.xany.serial, MonotonicNanoseconds()});
}

void ScreenWatch::Settle(size_t count, int32_t lastFrame) {
    for (size_t i = 0; i < count; ++i)
        if (!m_updates.Append({m_pending[i].at, i + 1 == count ? lastFrame : kFrameUnread}))
            break;
    m_pending.erase(m_pending.begin(), m_pending.begin() + long(count));
}

void ScreenWatch::ReadScreen() {
    Connection& c = *m_connection;
    const int32_t width = m_marker.right - m_marker.left, height = m_marker.bottom - m_marker.top;
    const int32_t x = m_onScreen.left + m_marker.left, y = m_onScreen.top + m_marker.top;
    const bool onScreen =
        x >= 0 && y >= 0 && x + width <= c.rootWidth && y + height <= c.rootHeight;
    const unsigned long read = NextRequest(c.display);
    XImage* image = onScreen && m_colours ? XGetImage(c.display, c.root, x, y, unsigned(width),
                                                      unsigned(height), AllPlanes, ZPixmap)
                                          : nullptr;
    m_lastRead = MonotonicNanoseconds();
    int32_t frame = kFrameUnread;
    if (image) {
        // Only the pixels the marker's check looks at.
        for (const TPoint& at : MarkerCheckedPixels())
            m_pixels[size_t(at.y * width + at.x)] = m_colours->Rgb(XGetPixel(image, at.x, at.y));
        XDestroyImage(image);
        if (const auto number = DecodeMarker(m_pixels, width, height))
            frame = *number;
    }
    // Reports that came with the reply but left the server before the read are repaints
    // the pixels already show.
    while (onScreen && XEventsQueued(c.display, QueuedAlready) > 0) {
        XEvent event;
        XPeekEvent(c.display, &event);
        if (event.xany.serial >= read)
            break;
        XNextEvent(c.display, &event);
        Handle(event);
    }
    Settle(m_pending.size(), frame);
}

void ScreenWatch::Watch() noexcept {
    Display* display = m_connection->display;
    const int source = ConnectionNumber(display);
    while (true) {
        // Waits for reports, or with repaints to read until the next read is due; looks
        // for the stop every time round.
        int64_t wait = -1;
        if (XPending(display) > 0)
            wait = 0;
        else if (!m_pending.empty())
            wait = std::max<int64_t>(0, m_lastRead + kReadGapNs - MonotonicNanoseconds());
        if (!m_watch.Wait(source, wait))
            return;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            Handle(event);
        }
        if (!m_pending.empty() && MonotonicNanoseconds() >= m_lastRead + kReadGapNs)
            ReadScreen();
    }
}
