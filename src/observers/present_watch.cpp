/*
 * Sets up and runs the present watch. On a connection of its own, IfPaintedOnOverlay checks for a
 * compositor, the Present extension and a held overlay, then selects completion events on that
 * overlay. The constructor starts a thread whose event loop appends each completed present.
 */
#include "observers/present_watch.h"

#include "observers/compositor.h"
#include "observers/held_overlay.h"
#include "observers/xcb_connection.h"

#include <xcb/present.h>

namespace {

bool Has(xcb_connection_t* c, xcb_extension_t* extension) {
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, extension);
    // The extension counts as known to the server when the connection's extension data says it is
    // present.
    return data && data->present;
}

} // namespace

std::unique_ptr<PresentWatch> PresentWatch::IfPaintedOnOverlay(const std::string& display,
                                                               size_t capacity) {
    auto x = std::make_unique<XcbConnection>(display);
    xcb_connection_t* c = x->Get();
    if (CompositorOwner(*x) == XCB_NONE || !Has(c, &xcb_present_id))
        return nullptr;
    const xcb_window_t overlay = HeldOverlay(*x);
    if (overlay == XCB_NONE)
        return nullptr;
    free(xcb_present_query_version_reply(c, xcb_present_query_version(c, 1, 2), nullptr));
    // The request is checked, so a refusal comes back here as an error rather than among the
    // events.
    const Reply<xcb_generic_error_t> refused(xcb_request_check(
        c, xcb_present_select_input_checked(c, xcb_generate_id(c), overlay,
                                            XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY)));
    if (refused) // the overlay went in between
        return nullptr;
    // Present's events arrive as GenericEvents tagged with this major opcode, which the watch
    // matches.
    const uint8_t opcode = xcb_get_extension_data(c, &xcb_present_id)->major_opcode;
    return std::unique_ptr<PresentWatch>(new PresentWatch(std::move(x), overlay, opcode, capacity));
}

PresentWatch::PresentWatch(std::unique_ptr<XcbConnection> connection, uint32_t overlay,
                           uint8_t opcode, size_t capacity)
    : m_connection(std::move(connection)), m_overlay(overlay), m_opcode(opcode),
      m_presents(capacity) {
    // The thread starts in the body, once the connection and the log it uses are in place.
    m_watch.Start("present watch", [this] { Watch(); });
}

// The watch, declared last, stops first.
PresentWatch::~PresentWatch() = default;

void PresentWatch::Watch() noexcept {
    m_connection->ServeEvents(m_watch, [this](const xcb_generic_event_t& event) {
        const auto& ge = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
        // Only the low seven bits are compared: the top bit marks an event sent by a client.
        if ((event.response_type & 0x7f) != XCB_GE_GENERIC || ge.extension != m_opcode ||
            ge.event_type != XCB_PRESENT_EVENT_COMPLETE_NOTIFY)
            return;
        const auto& done = reinterpret_cast<const xcb_present_complete_notify_event_t&>(event);
        // A skipped present never reached the screen.
        if (done.kind != XCB_PRESENT_COMPLETE_KIND_PIXMAP ||
            done.mode == XCB_PRESENT_COMPLETE_MODE_SKIP)
            return;
        // ust is in microseconds, so 16,667 us becomes 16,667,000 ns.
        constexpr int64_t kNanosecondsPerUs = 1000;
        m_presents.Append({int64_t(done.ust) * kNanosecondsPerUs, done.msc});
    });
}
