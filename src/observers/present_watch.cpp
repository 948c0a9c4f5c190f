#include "observers/present_watch.h"

#include "observers/compositor.h"
#include "observers/xcb_connection.h"

#include <xcb/composite.h>
#include <xcb/present.h>

#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace {

bool Has(xcb_connection_t* c, xcb_extension_t* extension) {
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, extension);
    return data && data->present;
}

// Waits until the server has handled every request sent so far.
void Sync(xcb_connection_t* c) {
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace

std::unique_ptr<PresentWatch> PresentWatch::IfComposited(const std::string& display,
                                                         size_t capacity) {
    auto x = std::make_unique<XcbConnection>(display);
    xcb_connection_t* c = x->Get();
    if (CompositorOwner(*x) == XCB_NONE || !Has(c, &xcb_composite_id) || !Has(c, &xcb_present_id))
        return nullptr;
    free(xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
    free(xcb_present_query_version_reply(c, xcb_present_query_version(c, 1, 2), nullptr));
    const Reply<xcb_composite_get_overlay_window_reply_t> overlay(
        xcb_composite_get_overlay_window_reply(
            c, xcb_composite_get_overlay_window(c, x->Screen().root), nullptr));
    if (!overlay)
        return nullptr;
    const uint32_t event = xcb_generate_id(c);
    const Reply<xcb_generic_error_t> refused(xcb_request_check(
        c, xcb_present_select_input_checked(c, event, overlay->overlay_win,
                                            XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY)));
    const uint8_t opcode = xcb_get_extension_data(c, &xcb_present_id)->major_opcode;
    std::unique_ptr<PresentWatch> watch(
        new PresentWatch(std::move(x), overlay->overlay_win, event, opcode, capacity));
    if (refused)
        return nullptr; // the watch releases the overlay as it goes
    return watch;
}

PresentWatch::PresentWatch(std::unique_ptr<XcbConnection> connection, uint32_t overlay,
                           uint32_t event, uint8_t opcode, size_t capacity)
    : m_connection(std::move(connection)), m_overlay(overlay), m_event(event), m_opcode(opcode),
      m_presents(capacity) {
    m_watch.Start("present watch", [this] { Watch(); });
}

PresentWatch::~PresentWatch() {
    m_watch.Stop();
    xcb_connection_t* c = m_connection->Get();
    xcb_present_select_input(c, m_event, m_overlay, XCB_PRESENT_EVENT_MASK_NO_EVENT);
    xcb_composite_release_overlay_window(c, m_connection->Screen().root);
    Sync(c);
}

void PresentWatch::Watch() noexcept {
    xcb_connection_t* c = m_connection->Get();
    const int source = xcb_get_file_descriptor(c);
    while (!xcb_connection_has_error(c)) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            if ((event->response_type & 0x7f) == XCB_GE_GENERIC && ge->extension == m_opcode &&
                ge->event_type == XCB_PRESENT_EVENT_COMPLETE_NOTIFY) {
                const auto* done =
                    reinterpret_cast<const xcb_present_complete_notify_event_t*>(event);
                // A skipped present never reached the screen.
                const bool kept = done->kind == XCB_PRESENT_COMPLETE_KIND_PIXMAP &&
                                  done->mode != XCB_PRESENT_COMPLETE_MODE_SKIP;
                constexpr int64_t kNanosecondsPerUs = 1000;
                if (kept)
                    m_presents.Append({int64_t(done->ust) * kNanosecondsPerUs, done->msc});
            }
            free(event);
        }
        if (!m_watch.Wait(source))
            return;
    }
}
