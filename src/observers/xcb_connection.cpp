/*
 * Opens an XCB connection of its own and picks the screen that the display string names. It also
 * interns atoms by name and serves events on a WatchThread's loop.
 */
#include "observers/xcb_connection.h"

#include "observers/watch_thread.h"

#include <stdexcept>

XcbConnection::XcbConnection(const std::string& display) {
    // An empty display passes nullptr, so xcb uses the DISPLAY environment variable.
    m_connection = xcb_connect(display.empty() ? nullptr : display.c_str(), &m_screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        // xcb_connect returns a connection object even on failure, and it must still be freed.
        xcb_disconnect(m_connection);
        throw std::runtime_error("cannot open an observer's connection to the X display \"" +
                                 display + "\"");
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // Walks the roots list to the screen number xcb chose; a list that is too short throws.
    for (int i = 0; i < m_screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(m_connection);
        throw std::runtime_error("the X display \"" + display + "\" has no screen " +
                                 std::to_string(m_screenNumber));
    }
    m_screen = screens.data;
}

XcbConnection::~XcbConnection() {
    xcb_disconnect(m_connection);
}

xcb_atom_t XcbConnection::Atom(const std::string& name, bool onlyIfExists) const {
    const Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        m_connection,
        xcb_intern_atom(m_connection, onlyIfExists, uint16_t(name.size()), name.c_str()), nullptr));
    return atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void XcbConnection::ServeEvents(
    const WatchThread& watch, const std::function<void(const xcb_generic_event_t&)>& handle) const {
    const int source = xcb_get_file_descriptor(m_connection);
    while (!xcb_connection_has_error(m_connection)) {
        // Events xcb has already read leave the descriptor quiet, so the queue is drained before
        // each wait; xcb mallocs each event and it is freed here.
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            handle(*event);
            free(event);
        }
        if (!watch.Wait(source))
            return;
    }
}
