#pragma once
// Watches a remote client's own X display (an xpra, RDP, NX or VNC client showing the
// window), where the client placed the window's picture anywhere: a connection and a
// thread of its own, DAMAGE on that display's root, and after each repaint over the
// paint box one read of each of the frame's two markers (top and bottom). The paint box
// is first found by its markers in a picture of the whole screen, then followed: when
// its markers are no longer read where it was, it is searched for again.
//
// A read is placed among the repaints by the X protocol's order, as the screen watch's
// is; a repaint the server made between the two markers' reads is left for the next
// read, whose two markers then come from one picture. Updates are kept in storage mapped
// up front; the program's thread reads them without locks.
#include "observers/found_place.h"
#include "observers/watch_thread.h"
#include "platform/geometry.h"
#include "sweep/cell_figures.h"
#include "sweep/mapped_pages.h"
#include "sweep/viewer_figures.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class ClientScreen {
public:
    // display: the client's X display. top, bottom: the markers' places in the frame.
    // Keeps the first capacity updates. Raises std::runtime_error when the display cannot
    // be opened or has no DAMAGE extension.
    ClientScreen(const std::string& display, const TRect& top, const TRect& bottom,
                 size_t capacity);
    ~ClientScreen();
    ClientScreen(const ClientScreen&) = delete;
    ClientScreen& operator=(const ClientScreen&) = delete;

    // The repaints over the paint box kept so far, in order, each with its markers.
    std::span<const ViewerUpdate> Updates() const {
        return {m_updates.Data(), size_t(m_count.load(std::memory_order_acquire))};
    }
    bool Overflowed() const { return m_overflowed.load(std::memory_order_acquire); }
    // When the paint box was found where it is now (monotonic ns), or nothing before then.
    std::optional<int64_t> FoundAt() const { return m_found.At(); }
    // The frame's top-left corner on the client's screen where it was last found.
    TPoint Origin() const { return m_found.Place(); }
    int64_t ResidentKib() const { return m_updates.ResidentKib(); }

private:
    struct Pending {
        unsigned long serial; // of the report, in the connection's request order
        int64_t at;
    };
    void Watch(int stop) noexcept;
    void Handle(const union _XEvent& event);
    void Search();
    void Read();
    int32_t ReadMarker(const TRect& marker);
    void Settle(size_t count, int32_t top, int32_t bottom);

    struct Connection;
    std::unique_ptr<Connection> m_connection;
    TRect m_top, m_bottom;
    std::optional<TPoint> m_origin;    // of the frame on the client's screen, while found
    PixelBox m_box{};                  // the markers' span there, repaints over which are read
    FoundPlace m_found;
    int64_t m_nextSearch = 0;        // monotonic ns: searches are spaced apart
    bool m_searchDue = true;         // the screen may show a frame, or a moved one
    bool m_groupOpen = false, m_groupCounted = false;
    std::vector<Pending> m_pending;  // reported, not yet read; reserved up front
    std::vector<uint32_t> m_strip;   // a marker read back, 0xRRGGBB
    MappedArray<ViewerUpdate> m_updates;
    std::atomic<uint64_t> m_count{0};
    std::atomic<bool> m_overflowed{false};
    WatchThread m_thread; // last: it ends before what it watches
};
