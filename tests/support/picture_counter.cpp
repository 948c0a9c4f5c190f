/*
 * Counts the distinct pictures shown in watched screen areas, on a thread of its own using a
 * separate X connection. DAMAGE on the root window reports raw rectangles; Run drains those events
 * into CountRepaint, which marks the overlapped areas damaged, and ReadDamaged then reads each
 * damaged area from the root, hashes it and records a time whenever the hash changes. m_lock
 * guards the areas and the repaint counters, which the test thread reads through Pictures, Times
 * and Overtaken. A pipe wakes the thread out of poll: byte 0 after Watch adds an area, byte 1 to
 * stop.
 */
#include "support/picture_counter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>

#include <algorithm>
#include <stdexcept>
#include <time.h>
#include <unistd.h>

struct PictureCounter::Connection {
    Display* display = nullptr;
    Damage damage = 0;
    int eventBase = 0;
    // Also cleans up after a constructor that throws partway, since m_x owns the display and the
    // damage object from the moment they are created.
    ~Connection() {
        if (damage)
            XDamageDestroy(display, damage);
        if (display)
            XCloseDisplay(display);
    }
};

namespace {

int64_t Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // 2 s and 5 ns give 2000000005.
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool Overlap(const ScreenArea& a, const XRectangle& r) {
    // The intervals are half-open, so rectangles that only touch do not overlap: an area at x 0 of
    // width 10 and a rectangle at x 10 share no pixel.
    return a.x < r.x + r.width && r.x < a.x + a.width && a.y < r.y + r.height &&
           r.y < a.y + a.height;
}

// FNV-1a over the pixels, row by row (a row's padding left out).
uint64_t Hash(XImage* image) {
    uint64_t hash = 1469598103934665603ull;
    // Only a row's pixel bytes are hashed: 100 pixels at 32 bits give 400 bytes, however long
    // bytes_per_line is.
    const int rowBytes = image->width * image->bits_per_pixel / 8;
    for (int row = 0; row < image->height; ++row) {
        const auto* p = reinterpret_cast<const unsigned char*>(image->data) +
                        size_t(row) * size_t(image->bytes_per_line);
        for (int i = 0; i < rowBytes; ++i)
            hash = (hash ^ p[i]) * 1099511628211ull;
    }
    return hash;
}

} // namespace

PictureCounter::PictureCounter(const std::string& display) : m_x(std::make_unique<Connection>()) {
    m_x->display = XOpenDisplay(display.c_str());
    if (!m_x->display)
        throw std::runtime_error("the picture counter cannot open " + display);
    int errorBase = 0;
    if (!XDamageQueryExtension(m_x->display, &m_x->eventBase, &errorBase))
        throw std::runtime_error(display + " has no DAMAGE for the picture counter");
    m_x->damage =
        XDamageCreate(m_x->display, DefaultRootWindow(m_x->display), XDamageReportRawRectangles);
    // The sync makes sure the DAMAGE object exists on the server before the thread starts polling.
    XSync(m_x->display, False);
    if (pipe(m_wake) != 0)
        throw std::runtime_error("the picture counter has no pipe");
    // The thread starts last because Run uses both the connection and the pipe.
    m_thread = std::thread([this] { Run(); });
}

PictureCounter::~PictureCounter() {
    const char stop = 1;
    // Byte 1 makes Run return, so the join ends.
    if (write(m_wake[1], &stop, 1) == 1)
        m_thread.join();
    else
        m_thread.detach(); // cannot happen with a fresh pipe
    close(m_wake[0]);
    close(m_wake[1]);
}

size_t PictureCounter::Watch(const ScreenArea& area) {
    std::lock_guard lock(m_lock);
    // A new area starts damaged so that the thread reads it once without waiting for a repaint,
    // and the write wakes the thread out of poll to do it.
    m_areas.push_back({area, 0, true, {}, 0, 0, 0});
    const char wake = 0;
    if (write(m_wake[1], &wake, 1) != 1) {
        // Read at the next repaint instead.
    }
    // Areas are never removed, so the returned index stays valid for the object's lifetime.
    return m_areas.size() - 1;
}

uint64_t PictureCounter::Overtaken(size_t area) const {
    std::lock_guard lock(m_lock);
    return m_areas[area].overtaken;
}

uint64_t PictureCounter::Pictures(size_t area) const {
    std::lock_guard lock(m_lock);
    return m_areas[area].times.size();
}

std::vector<int64_t> PictureCounter::Times(size_t area) const {
    std::lock_guard lock(m_lock);
    return m_areas[area].times;
}

void PictureCounter::ReadDamaged() {
    std::lock_guard lock(m_lock);
    for (Area& a : m_areas) {
        if (!a.damaged)
            continue;
        a.damaged = false;
        // Three repaints since the last read, for example, leave only one picture to read for all
        // of them, so the read counts as overtaken.
        a.overtaken += a.repaints > 1;
        a.repaints = 0;
        // The serial of the coming XGetImage separates events that the server produced before it
        // handled the read from those that came after.
        const unsigned long read = NextRequest(m_x->display);
        XImage* image =
            XGetImage(m_x->display, DefaultRootWindow(m_x->display), a.box.x, a.box.y,
                      unsigned(a.box.width), unsigned(a.box.height), AllPlanes, ZPixmap);
        // Reports that came with the reply but left the server before the read: the
        // picture read holds those repaints too, and one before them may have gone unseen.
        while (XEventsQueued(m_x->display, QueuedAlready) > 0) {
            XEvent event;
            XPeekEvent(m_x->display, &event);
            if (event.xany.serial >= read)
                break;
            XNextEvent(m_x->display, &event);
            CountRepaint(event);
        }
        // Repaints counted here came before the read, so the image already shows them: the area
        // must not be read again for them, but a picture in between may have been missed.
        if (a.repaints > 0) {
            ++a.overtaken;
            a.repaints = 0;
            a.damaged = false;
        }
        if (!image)
            continue;
        const uint64_t hash = Hash(image);
        XDestroyImage(image);
        if (hash != a.lastHash) {
            a.lastHash = hash;
            a.times.push_back(Now());
        }
    }
}

bool PictureCounter::AnyDamaged() const {
    std::lock_guard lock(m_lock);
    return std::any_of(m_areas.begin(), m_areas.end(), [](const Area& a) { return a.damaged; });
}

void PictureCounter::CountRepaint(const XEvent& event) {
    if (event.type != m_x->eventBase + XDamageNotify)
        return;
    const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
    // One repaint may come as several rectangles: all but the last say more follow.
    m_repaint += !m_groupOpen;
    m_groupOpen = damage.more;
    for (Area& a : m_areas)
        if (Overlap(a.box, damage.area)) {
            a.repaints += a.lastRepaint != m_repaint;
            a.lastRepaint = m_repaint;
            a.damaged = true;
        }
}

void PictureCounter::Run() {
    Display* d = m_x->display;
    pollfd sources[2] = {{ConnectionNumber(d), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    while (true) {
        // Each event is counted under the lock, which is then released so that test-thread calls
        // are not held up by a long queue.
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            std::lock_guard lock(m_lock);
            CountRepaint(event);
        }
        ReadDamaged();
        // A read may have taken reports off the queue that leave areas still to read.
        if (XPending(d) > 0 || AnyDamaged())
            continue;
        // A wake-up that comes only from the X connection goes back to draining events; the pipe
        // is read only when it has a byte.
        if (poll(sources, 2, -1) <= 0 || !sources[1].revents)
            continue;
        char said = 0;
        // Byte 0 only wakes the loop to read new areas; byte 1 ends the thread.
        if (read(m_wake[0], &said, 1) == 1 && said == 1)
            return;
    }
}
