/*
 * Opens an Xlib connection of its own, puts a raw-rectangle Damage on the window and selects its
 * property changes. A thread then writes each damage report into a ring and notes, at each stamp,
 * how many reports had come. Report i sits at index i masked by the ring's size, so At(i) finds it
 * until it is overwritten one ring later. WholeFrameCopies scans a range of that ring for
 * rectangles that cover the whole frame.
 */
#include "observers/damage_watch.h"

#include "figures/cell_figures.h"
#include "observers/xlib_errors.h"
#include "platform/application.h"
#include "platform/sysutils.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

struct DamageWatch::Connection {
    Display* display = nullptr;
    Damage damage = 0;
    int eventBase = 0;
    std::unique_ptr<XlibErrorTrap> errors; // outlives the display
    Atom stamp = 0;
    // Frees the damage before closing the display; a connection that never opened has nothing to
    // free.
    ~Connection() {
        if (!display)
            return;
        if (damage)
            XDamageDestroy(display, damage);
        XCloseDisplay(display);
    }
};

namespace {

// Far above any cell's needs; a size past it would take doubling toward a wrap.
constexpr uint64_t kMostReports = uint64_t(1) << 32;

// Rounds capacity up to a power of two, at least 1024, so masking can replace a modulo: a capacity
// of 1500 gives 2048 slots and mask 2047.
uint64_t RingSize(size_t capacity) {
    if (capacity > kMostReports)
        throw std::runtime_error("a cell that long would need more than " +
                                 std::to_string(kMostReports) + " damage reports kept");
    uint64_t size = 1024;
    while (size < capacity)
        size *= 2;
    return size;
}

} // namespace

DamageWatch::DamageWatch(const std::string& display, uint64_t window, size_t capacity)
    : m_connection(std::make_unique<Connection>()), m_mask(RingSize(capacity) - 1),
      m_reports(m_mask + 1) {
    Connection& c = *m_connection;
    // An empty name lets Xlib take the display from DISPLAY.
    c.display = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (!c.display)
        throw std::runtime_error("cannot open a second connection to the X display \"" + display +
                                 "\"");
    int errorBase = 0;
    if (!XDamageQueryExtension(c.display, &c.eventBase, &errorBase))
        throw std::runtime_error("the X server has no DAMAGE extension");
    int major = 0, minor = 0;
    XDamageQueryVersion(c.display, &major, &minor);
    // The window may be gone before the watch is (its damage then with it).
    c.errors = std::make_unique<XlibErrorTrap>(c.display);
    // Raw rectangles give one event per damaged rectangle, none merged, so each report is one
    // drawing's area.
    c.damage = XDamageCreate(c.display, Window(window), XDamageReportRawRectangles);
    c.stamp = XInternAtom(c.display, kStampProperty, False);
    // Property changes on the window carry the program's stamps.
    XSelectInput(c.display, Window(window), PropertyChangeMask);
    // Makes the Damage and the selection take effect, and traps any error they raise, before the
    // thread starts reading.
    XSync(c.display, False);
    m_watch.Start("damage watch", [this] { Watch(); });
}

// Stops the thread first, so it never reads a display the connection's destructor has closed.
DamageWatch::~DamageWatch() {
    m_watch.Stop();
}

void DamageWatch::Watch() noexcept {
    Display* display = m_connection->display;
    const int notify = m_connection->eventBase + XDamageNotify;
    const int source = ConnectionNumber(display);
    while (true) {
        // Drains the events Xlib has already buffered before waiting on the socket; waiting first
        // could sleep while events sit in that buffer.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == PropertyNotify && event.xproperty.atom == m_connection->stamp) {
                // The stamp takes the count before any later report, which places it among the
                // reports in the server's order.
                m_stamps.Note(m_count.load(std::memory_order_relaxed));
                continue;
            }
            if (event.type != notify)
                continue;
            const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
            // Only this thread writes m_count, so a relaxed load of its own value is enough; the
            // release store below publishes the slot before readers see the larger count.
            const uint64_t i = m_count.load(std::memory_order_relaxed);
            // Once more reports than the ring holds have come, this overwrites the one from a
            // ring's length earlier.
            m_reports[i & m_mask] = {MonotonicNanoseconds(), damage.area.x, damage.area.y,
                                                    damage.area.width, damage.area.height};
            m_count.store(i + 1, std::memory_order_release);
        }
        // A false Wait means the watch was stopped; otherwise the socket has data.
        if (!m_watch.Wait(source))
            return;
    }
}

std::vector<int64_t> WholeFrameCopies(const DamageWatch& watch, uint64_t first, uint64_t end,
                                      const TRect& frame) {
    std::vector<int64_t> copies;
    // At masks without checking, so the caller must keep first to end within what the ring still
    // holds.
    for (uint64_t i = first; i < end; ++i) {
        const DamageWatch::Report& r = watch.At(i);
        if (IsWholeFrameCopy(RectAt(r.x, r.y, r.width, r.height), frame))
            copies.push_back(r.at);
    }
    return copies;
}
