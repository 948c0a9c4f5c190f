/*
 * Opens its own xcb connection and checks for XFixes. It then asks the server to report owner
 * events of the compositor selection on the root, and only then starts the thread that counts
 * them. Because the selection is watched before the thread starts, no change after construction is
 * lost. Every failure throws before a thread exists.
 */
#include "observers/compositor_watch.h"

#include "observers/xcb_connection.h"

#include <xcb/xfixes.h>

#include <stdexcept>

CompositorWatch::CompositorWatch(const std::string& display)
    : m_connection(std::make_unique<XcbConnection>(display)) {
    xcb_connection_t* c = m_connection->Get();
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present)
        throw std::runtime_error("the X server has no XFIXES extension to watch the compositor");
    m_firstEvent = xfixes->first_event;
    // XFixes needs its version agreed before its other requests; the reply is waited for and
    // dropped.
    free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
    const xcb_atom_t selection =
        m_connection->Atom("_NET_WM_CM_S" + std::to_string(m_connection->ScreenNumber()));
    // A checked request, so a refusal comes back here as an error and not later as an event on the
    // watching thread.
    const Reply<xcb_generic_error_t> refused(
        xcb_request_check(c, xcb_xfixes_select_selection_input_checked(
                                 c, m_connection->Screen().root, selection,
                                 XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                     XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                     XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE)));
    if (refused)
        throw std::runtime_error("the X server refused to report the compositor's selection");
    m_watch.Start("compositor watch", [this] { Watch(); });
}

// The watch, declared last, stops first.
CompositorWatch::~CompositorWatch() = default;

void CompositorWatch::Watch() noexcept {
    m_connection->ServeEvents(m_watch, [this](const xcb_generic_event_t& event) {
        // Masking with 0x7f drops the flag of events sent by another client, so those count too.
        // Every selection notify counts, whatever its subtype: new owners, destroyed windows and
        // closed clients alike.
        if ((event.response_type & 0x7f) == m_firstEvent + XCB_XFIXES_SELECTION_NOTIFY)
            m_changes.fetch_add(1, std::memory_order_acq_rel);
    });
}
