/*
 * Finds the screen's compositing manager and describes it. The owner of the screen's _NET_WM_CM_S
 * selection is looked up first. That owner window then leads to a process id, asked of X-Resource
 * and otherwise read from the window's property. Last comes a name, read from the local process
 * table only when the connection's peer is a process of this machine, and otherwise from the owner
 * window.
 */
#include "observers/compositor.h"

#include "observers/process_cpu.h"
#include "observers/window_properties.h"

#include <xcb/res.h>

xcb_window_t CompositorOwner(const XcbConnection& x) {
    // The selection name carries the connection's screen number, so a compositor that owns another
    // screen's selection is not found here.
    const xcb_atom_t selection = x.Atom("_NET_WM_CM_S" + std::to_string(x.ScreenNumber()));
    const Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        x.Get(), xcb_get_selection_owner(x.Get(), selection), nullptr));
    // A failed reply counts the same as no owner.
    return owner ? owner->owner : xcb_window_t(XCB_NONE);
}

namespace {

std::optional<int64_t> ClientPid(const XcbConnection& x, xcb_window_t window) {
    const Reply<xcb_res_query_version_reply_t> version(
        xcb_res_query_version_reply(x.Get(), xcb_res_query_version(x.Get(), 1, 2), nullptr));
    // QueryClientIds needs X-Resource 1.2 or later; an older or missing extension falls through to
    // the window property.
    if (version &&
        (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2))) {
        xcb_res_client_id_spec_t wanted{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        const Reply<xcb_res_query_client_ids_reply_t> ids(xcb_res_query_client_ids_reply(
            x.Get(), xcb_res_query_client_ids(x.Get(), 1, &wanted), nullptr));
        if (ids)
            for (auto i = xcb_res_query_client_ids_ids_iterator(ids.get()); i.rem;
                 xcb_res_client_id_value_next(&i)) {
                // Only a value flagged as the local pid and exactly one 32-bit word long is taken;
                // any other value is skipped.
                const auto& [id, bytes] = *i.data; // what the value is, then its length
                if ((id.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                    xcb_res_client_id_value_value_length(i.data) == 1)
                    return int64_t(xcb_res_client_id_value_value(i.data)[0]);
            }
    }
    // Also reached when the extension answered but listed no pid for the owner's client.
    return CardinalProperty(x, window, x.Atom("_NET_WM_PID"));
}

} // namespace

std::optional<CompositorInfo> FindCompositor(const XcbConnection& x) {
    const xcb_window_t owner = CompositorOwner(x);
    if (owner == XCB_NONE)
        return std::nullopt;
    CompositorInfo compositor;
    compositor.pid = ClientPid(x, owner);
    // A process id names a process of this machine only when the server runs here.
    if (compositor.pid && PeerProcess(xcb_get_file_descriptor(x.Get())))
        compositor.name = ProcessName(pid_t(*compositor.pid));
    // The window's name stands in when the pid is unknown, when the server is not a local peer, or
    // when ProcessName gave nothing.
    if (!compositor.name)
        compositor.name = WindowName(x, owner);
    return compositor;
}
