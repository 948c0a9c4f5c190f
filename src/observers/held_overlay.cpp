#include "observers/held_overlay.h"

#include <xcb/res.h>

#include <vector>

namespace {

// The windows the server made itself: the roots, and the overlay while held.
std::vector<xcb_window_t> ServerWindows(const XcbConnection& x) {
    xcb_connection_t* c = x.Get();
    const Reply<xcb_res_query_version_reply_t> version(
        xcb_res_query_version_reply(c, xcb_res_query_version(c, 1, 2), nullptr));
    if (!version || version->server_major < 1 ||
        (version->server_major == 1 && version->server_minor < 2))
        return {};
    // Asked by type, the server answers nothing here: all of the client's, sorted out below.
    const xcb_res_resource_id_spec_t everything{XCB_NONE, XCB_ATOM_NONE};
    const Reply<xcb_res_query_resource_bytes_reply_t> bytes(xcb_res_query_resource_bytes_reply(
        c, xcb_res_query_resource_bytes(c, x.Screen().root, 1, &everything), nullptr));
    std::vector<xcb_window_t> windows;
    if (!bytes)
        return windows;
    for (auto i = xcb_res_query_resource_bytes_sizes_iterator(bytes.get()); i.rem;
         xcb_res_resource_size_value_next(&i)) {
        // The size's first member names the resource; the counts after it are not needed.
        const auto& [id, bytesUsed, references, uses] = i.data->size;
        if (id.type == XCB_ATOM_WINDOW)
            windows.push_back(id.resource);
    }
    return windows;
}

} // namespace

xcb_window_t HeldOverlay(const XcbConnection& x) {
    xcb_connection_t* c = x.Get();
    const xcb_screen_t& screen = x.Screen();
    for (const xcb_window_t window : ServerWindows(x)) {
        if (window == screen.root)
            continue;
        const Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        const Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
        const Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
        // A child of this screen's root that covers it, shown, and drawn into.
        if (tree && attributes && geometry && tree->parent == screen.root &&
            attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
            attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT &&
            geometry->width == screen.width_in_pixels &&
            geometry->height == screen.height_in_pixels)
            return window;
    }
    return XCB_NONE;
}
