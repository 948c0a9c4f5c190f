#pragma once
// Watches whether the paint box is fully seen, on a connection and a thread of its own:
// hidden when part of it lies off the screen or under another window. Under a compositor
// VisibilityNotify says "unobscured" whatever covers a window, so the watch works it out
// from the stacking order instead: at its start and at every structure change of the
// screen's top-level windows (map, unmap, move, resize, restack, reparent) and every
// visibility report of the box's own top-level window, it takes the box's place on the
// screen and the mapped windows stacked above that top-level window. Left out: the
// Composite overlay window (the compositor's canvas, not a cover), windows that take no
// pixels (InputOnly), and shapes (a shaped window counts as its whole rectangle).
#include "observers/watch_thread.h"
#include "platform/geometry.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class XcbConnection;

class VisibilityWatch {
public:
    // frame: the paint box in window's pixels; ignore: a window never counted as a cover
    // (the overlay), or 0. Raises std::runtime_error when the display cannot be reached.
    VisibilityWatch(const std::string& display, uint32_t window, TRect frame, uint32_t ignore);
    ~VisibilityWatch();
    VisibilityWatch(const VisibilityWatch&) = delete;
    VisibilityWatch& operator=(const VisibilityWatch&) = delete;

    // Where the watch stands: for HiddenSince.
    struct Mark {
        bool hidden;
        uint64_t hiddenFound;
    };
    Mark Now() const;
    // Whether the box was hidden at the mark, or found hidden at any look since.
    bool HiddenSince(const Mark& mark) const;
    // Looks taken so far (the first at the start): for tests that wait for one.
    uint64_t Looks() const { return m_looks.load(std::memory_order_acquire); }

private:
    void Watch() noexcept;
    bool Hidden() const;
    void Look();

    std::unique_ptr<XcbConnection> m_connection;
    uint32_t m_window, m_toplevel = 0, m_ignore;
    TRect m_frame;
    std::atomic<bool> m_hidden{false};
    std::atomic<uint64_t> m_hiddenFound{0}, m_looks{0};
    WatchThread m_watch;
};
