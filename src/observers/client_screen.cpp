#include "observers/client_screen.h"

#include "observers/x_pixels.h"
#include "platform/sysutils.h"
#include "figures/frame_marker.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <stdexcept>
#include <unistd.h>

struct ClientScreen::Connection {
    Display* display = nullptr;
    Damage damage = 0;
    int eventBase = 0;
    Window root = 0;
    int width = 0, height = 0;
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
// A search reads the whole screen: at most one per this long, so as not to load the client's
// server.
constexpr int64_t kSearchSpacingNs = 100'000'000;

struct Image {
    XImage* image;
    ~Image() {
        if (image)
            XDestroyImage(image);
    }
};

} // namespace

ClientScreen::ClientScreen(const std::string& display, size_t capacity)
    : SearchedScreen(capacity), m_connection(std::make_unique<Connection>()) {
    m_pending.reserve(kMostPending);
    m_strip.resize(size_t(kMarkerWidth) * kMarkerHeight);
    Connection& c = *m_connection;
    c.display = XOpenDisplay(display.c_str());
    if (!c.display)
        throw std::runtime_error("--client-display: cannot open the X display \"" + display + "\"");
    int errorBase = 0, major = 0, minor = 0;
    if (!XDamageQueryExtension(c.display, &c.eventBase, &errorBase))
        throw std::runtime_error("--client-display: the X display \"" + display +
                                 "\" has no DAMAGE extension");
    XDamageQueryVersion(c.display, &major, &minor);
    c.root = DefaultRootWindow(c.display);
    c.width = DisplayWidth(c.display, DefaultScreen(c.display));
    c.height = DisplayHeight(c.display, DefaultScreen(c.display));
    c.damage = XDamageCreate(c.display, c.root, XDamageReportRawRectangles);
    XSync(c.display, False);
    m_thread.Start("client's screen watch", [this] { Watch(); });
}

ClientScreen::~ClientScreen() = default;

void ClientScreen::Search() {
    Connection& c = *m_connection;
    m_searchDue = false;
    m_nextSearch = MonotonicNanoseconds() + kSearchSpacingNs;
    const Image screen{XGetImage(c.display, c.root, 0, 0, unsigned(c.width), unsigned(c.height),
                                 AllPlanes, ZPixmap)};
    if (!screen.image)
        return;
    std::vector<uint32_t> pixels(size_t(c.width) * size_t(c.height));
    RgbOf(*screen.image, pixels);
    const std::optional<MarkerPair> found = FindMarkers(pixels, c.width, c.height);
    // Not found: the markers may be in the middle of a change; the old place is kept.
    if (!found || found == m_markers)
        return;
    // Repaints reported over the old place are not the new place's.
    m_pending.clear();
    m_markers = found;
    m_box = Rect(found->top.x, found->top.y, found->top.x + kMarkerWidth,
                 found->bottom.y + kMarkerHeight);
    m_found.Set(found->top, MonotonicNanoseconds());
}

void ClientScreen::Handle(const XEvent& event) {
    if (event.type != m_connection->eventBase + XDamageNotify)
        return;
    const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
    // One repaint may come as several rectangles: all but the last say more follow.
    if (!m_groupOpen)
        m_groupCounted = false;
    m_groupOpen = damage.more;
    const TRect area = RectAt(damage.area.x, damage.area.y, damage.area.width, damage.area.height);
    if (!m_markers) {
        m_searchDue = true; // something was drawn: perhaps the frame
        return;
    }
    if (m_groupCounted || !Overlap(area, m_box))
        return;
    m_groupCounted = true;
    if (m_pending.size() == kMostPending)
        Settle(m_pending.size(), kFrameUnread, kFrameUnread);
    m_pending.push_back({event.xany.serial, MonotonicNanoseconds()});
}

int32_t ClientScreen::ReadMarker(const TPoint& place) {
    Connection& c = *m_connection;
    const int32_t x = place.x, y = place.y;
    if (x < 0 || y < 0 || x + kMarkerWidth > c.width || y + kMarkerHeight > c.height)
        return kFrameUnread;
    const Image strip{
        XGetImage(c.display, c.root, x, y, kMarkerWidth, kMarkerHeight, AllPlanes, ZPixmap)};
    if (!strip.image)
        return kFrameUnread;
    RgbOf(*strip.image, m_strip);
    const auto number = DecodeMarker(m_strip, kMarkerWidth, kMarkerHeight);
    return number ? int32_t(*number) : kFrameUnread;
}

void ClientScreen::Settle(size_t count, int32_t top, int32_t bottom) {
    for (size_t i = 0; i < count; ++i) {
        const bool last = i + 1 == count;
        m_store.Append({m_pending[i].at, last ? top : kFrameUnread, last ? bottom : kFrameUnread});
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + long(count));
}

void ClientScreen::Read() {
    Display* display = m_connection->display;
    const unsigned long first = NextRequest(display);
    const int32_t top = ReadMarker(m_markers->top);
    const unsigned long second = NextRequest(display);
    const int32_t bottom = ReadMarker(m_markers->bottom);
    // Reports that came with the replies but left the server before the second read are
    // repaints before the first read, which both reads show, or between the two.
    size_t before = m_pending.size();
    bool between = false;
    while (XEventsQueued(display, QueuedAlready) > 0) {
        XEvent event;
        XPeekEvent(display, &event);
        if (event.xany.serial >= second)
            break;
        XNextEvent(display, &event);
        const size_t count = m_pending.size();
        Handle(event);
        if (m_pending.size() > count && event.xany.serial >= first)
            between = true;
        else
            before = m_pending.size();
    }
    if (!between) {
        Settle(m_pending.size(), top, bottom);
    } else if (before > 0) {
        // Only the top marker was read after these and before the next repaint.
        Settle(before, top, kFrameUnread);
    }
    // Neither marker where the box was: it may have moved.
    if (top == kFrameUnread && bottom == kFrameUnread)
        m_searchDue = true;
}

void ClientScreen::Watch() noexcept {
    try {
        Display* display = m_connection->display;
        while (true) {
            int64_t timeoutNs = -1;
            if (!m_pending.empty() || XPending(display) > 0)
                timeoutNs = 0;
            else if (m_searchDue)
                timeoutNs = std::clamp<int64_t>(m_nextSearch - MonotonicNanoseconds(), 0,
                                                kSearchSpacingNs);
            if (!m_thread.Wait(ConnectionNumber(display), timeoutNs))
                return;
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                Handle(event);
            }
            if (m_searchDue && MonotonicNanoseconds() >= m_nextSearch)
                Search();
            if (!m_pending.empty())
                Read();
        }
    } catch (...) {
        // No memory for a search's picture: the box stays where it was, or unfound, which
        // the figures say.
    }
}
