/*
 * Decides whether the paint box is fully seen from geometry: each look places the box on the root
 * and hands PartlyHidden the viewable windows stacked above the box's top-level window. The first
 * look comes before the thread starts, and later ones come after any batch of events that holds a
 * structure or visibility change. Findings go to atomics, which other threads read without locks.
 */
#include "observers/visibility_watch.h"

#include "observers/coverage.h"
#include "observers/xcb_connection.h"

#include <poll.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace {

// Asked of the box's top-level window: its own map, move, resize, reparent and destroy, and its
// visibility changes.
constexpr uint32_t kOwnEvents = XCB_EVENT_MASK_VISIBILITY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

// The ancestor of window that is a child of the root (a window manager's frame, if any).
xcb_window_t TopLevel(xcb_connection_t* c, xcb_window_t window) {
    while (true) {
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        // A failed query ends the walk at the last window reached.
        if (!tree || tree->parent == XCB_NONE || tree->parent == tree->root)
            return window;
        window = tree->parent;
    }
}

} // namespace

VisibilityWatch::VisibilityWatch(const std::string& display, uint32_t window, TRect frame,
                                 uint32_t ignore)
    : m_connection(std::make_unique<XcbConnection>(display)), m_window(window), m_ignore(ignore),
      m_frame(frame) {
    xcb_connection_t* c = m_connection->Get();
    // Reports every top-level window's map, unmap, move, restack and reparent: all that can change
    // the covers.
    const uint32_t rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, m_connection->Screen().root, XCB_CW_EVENT_MASK, &rootEvents);
    m_toplevel = TopLevel(c, window);
    const uint32_t ownEvents = kOwnEvents;
    xcb_change_window_attributes(c, m_toplevel, XCB_CW_EVENT_MASK, &ownEvents);
    // Both selections precede this look in request order, so any later change still arrives as an
    // event.
    Look();
    m_watch.Start("visibility watch", [this] { Watch(); });
}

VisibilityWatch::~VisibilityWatch() {
    m_watch.Stop();
}

VisibilityWatch::Mark VisibilityWatch::Now() const {
    return {m_hidden.load(std::memory_order_acquire),
            m_hiddenFound.load(std::memory_order_acquire)};
}

// Example: mark {false, 3}, then a look finds the box hidden: 4 > 3, so true.
bool VisibilityWatch::HiddenSince(const Mark& mark) const {
    return mark.hidden || m_hiddenFound.load(std::memory_order_acquire) > mark.hiddenFound;
}

bool VisibilityWatch::Hidden() const {
    xcb_connection_t* c = m_connection->Get();
    const xcb_window_t root = m_connection->Screen().root;
    const Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
        c,
        xcb_translate_coordinates(c, m_window, root, int16_t(m_frame.left), int16_t(m_frame.top)),
        nullptr));
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!at || !tree)
        return true; // the window is gone: nothing of it is seen
    const TRect box = RectAt(at->dst_x, at->dst_y, Width(m_frame), Height(m_frame));
    const TRect screen = RectAt(0, 0, m_connection->Screen().width_in_pixels,
                                m_connection->Screen().height_in_pixels);
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    int own = 0; // children are listed bottom to top
    // When the top level is not among the root's children, no window counts as above it.
    while (own < count && children[own] != m_toplevel)
        ++own;
    std::vector<TRect> above;
    // Later siblings are stacked above the top level.
    for (int i = own + 1; i < count; ++i) {
        if (children[i] == m_ignore)
            continue;
        const Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
        // A window with no reply, not viewable, or InputOnly draws nothing there.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;
        const Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr));
        // The border adds to both sides: 100×50 with border 2 covers 104×54.
        if (geometry)
            above.push_back(RectAt(geometry->x, geometry->y,
                                   geometry->width + 2 * geometry->border_width,
                                   geometry->height + 2 * geometry->border_width));
    }
    return PartlyHidden(box, screen, above);
}

void VisibilityWatch::Look() {
    const bool hidden = Hidden();
    // Stored before the count rises; only hidden looks raise it, which is what HiddenSince
    // compares.
    m_hidden.store(hidden, std::memory_order_release);
    if (hidden)
        m_hiddenFound.fetch_add(1, std::memory_order_acq_rel);
    m_looks.fetch_add(1, std::memory_order_acq_rel);
}

void VisibilityWatch::Watch() noexcept {
    xcb_connection_t* c = m_connection->Get();
    const int source = xcb_get_file_descriptor(c);
    try {
        // A broken connection also ends the loop; the last finding stays.
        while (!xcb_connection_has_error(c)) {
            bool changed = false;
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                // Masking drops the sent-event bit, so events from other clients count alike.
                switch (event->response_type & 0x7f) {
                case XCB_CONFIGURE_NOTIFY:
                case XCB_MAP_NOTIFY:
                case XCB_UNMAP_NOTIFY:
                case XCB_REPARENT_NOTIFY:
                case XCB_CIRCULATE_NOTIFY:
                case XCB_DESTROY_NOTIFY:
                case XCB_VISIBILITY_NOTIFY:
                    changed = true;
                    break;
                default:
                    break;
                }
                free(event);
            }
            if (changed) {
                // A window manager may have framed the window since: its top level anew.
                if (const xcb_window_t toplevel = TopLevel(c, m_window); toplevel != m_toplevel) {
                    // Later looks search the root's children for this window.
                    m_toplevel = toplevel;
                    const uint32_t ownEvents = kOwnEvents;
                    xcb_change_window_attributes(c, m_toplevel, XCB_CW_EVENT_MASK, &ownEvents);
                }
                Look(); // its replies may have queued more events: drain again first
                continue;
            }
            // A false return ends the thread.
            if (!m_watch.Wait(source))
                return;
        }
    } catch (const std::exception&) {
        // Out of memory for the list of windows: the watch stops, its last finding stands.
    }
}
