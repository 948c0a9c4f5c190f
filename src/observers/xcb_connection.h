#pragma once
// An observer's own connection to the X server through XCB, whose errors come back with
// each reply instead of through Xlib's process-wide handler: windows the observers ask
// about may vanish at any time. Replies are owned by Reply.
#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

class WatchThread;

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

class XcbConnection {
public:
    // Raises std::runtime_error when the display cannot be reached.
    explicit XcbConnection(const std::string& display);
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    xcb_connection_t* Get() const { return m_connection; }
    int ScreenNumber() const { return m_screenNumber; }
    xcb_screen_t& Screen() const { return *m_screen; }
    // An atom's number, or XCB_ATOM_NONE where the server has none of that name.
    xcb_atom_t Atom(const std::string& name, bool onlyIfExists = false) const;
    // Hands every event to handle, on watch's thread, until watch is stopped or the
    // connection breaks.
    void ServeEvents(const WatchThread& watch,
                     const std::function<void(const xcb_generic_event_t&)>& handle) const;

private:
    xcb_connection_t* m_connection = nullptr;
    int m_screenNumber = 0;
    xcb_screen_t* m_screen = nullptr;
};
