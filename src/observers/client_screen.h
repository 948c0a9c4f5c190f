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
#include "observers/searched_screen.h"
#include "observers/watch_thread.h"
#include "platform/geometry.h"
#include "figures/mapped_pages.h"
#include "figures/marker_search.h"
#include "figures/viewer_figures.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class ClientScreen : public SearchedScreen {
public:
    // display: the client's X display. Keeps the first capacity updates. Raises
    // std::runtime_error when the display cannot be opened or has no DAMAGE extension.
    ClientScreen(const std::string& display, size_t capacity);
    ~ClientScreen();
    ClientScreen(const ClientScreen&) = delete;
    ClientScreen& operator=(const ClientScreen&) = delete;

private:
    struct Pending {
        unsigned long serial; // of the report, in the connection's request order
        int64_t at;
    };
    void Watch() noexcept;
    void Handle(const union _XEvent& event);
    void Search();
    void Read();
    int32_t ReadMarker(const TPoint& place);
    void Settle(size_t count, int32_t top, int32_t bottom);

    struct Connection;
    std::unique_ptr<Connection> m_connection;
    std::optional<MarkerPair> m_markers; // on the client's screen, while found
    TRect m_box{};                       // the markers' span there, repaints over which are read
    int64_t m_nextSearch = 0;            // monotonic ns: searches are spaced apart
    bool m_searchDue = true;             // the screen may show a frame, or a moved one
    bool m_groupOpen = false, m_groupCounted = false;
    std::vector<Pending> m_pending; // reported, not yet read; reserved up front
    std::vector<uint32_t> m_strip;  // a marker read back, 0xRRGGBB
    WatchThread m_thread; // last: it ends before what it watches
};
