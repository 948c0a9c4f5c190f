/*
 * Gathers three facts on one short xcb connection: the refresh rate from RandR mode timings, the
 * window manager's name through the _NET_SUPPORTING_WM_CHECK convention, and the compositor
 * through FindCompositor. Each fact may come back as nothing without affecting the others; only
 * opening the connection can throw.
 */
#include "observers/display_facts.h"

#include "observers/compositor.h"
#include "observers/window_properties.h"

#include <xcb/randr.h>

namespace {

// The refresh of the first CRTC showing a mode, from the mode's timings.
std::optional<double> RefreshHz(const XcbConnection& x) {
    const Reply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(x.Get(), xcb_randr_query_version(x.Get(), 1, 3), nullptr));
    // GetScreenResourcesCurrent needs RandR 1.3, so a 1.x server below that gives no rate.
    if (!version || (version->major_version == 1 && version->minor_version < 3))
        return std::nullopt;
    const Reply<xcb_randr_get_screen_resources_current_reply_t> resources(
        xcb_randr_get_screen_resources_current_reply(
            x.Get(), xcb_randr_get_screen_resources_current(x.Get(), x.Screen().root), nullptr));
    if (!resources)
        return std::nullopt;
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
    const xcb_randr_mode_info_t* modes =
        xcb_randr_get_screen_resources_current_modes(resources.get());
    const int modeCount = xcb_randr_get_screen_resources_current_modes_length(resources.get());
    // CRTCs are taken in the server's order, and the first one showing a mode decides the rate,
    // even when others run at other rates.
    for (int c = 0; c < xcb_randr_get_screen_resources_current_crtcs_length(resources.get()); ++c) {
        const Reply<xcb_randr_get_crtc_info_reply_t> crtc(xcb_randr_get_crtc_info_reply(
            x.Get(), xcb_randr_get_crtc_info(x.Get(), crtcs[c], resources->config_timestamp),
            nullptr));
        if (!crtc || crtc->mode == XCB_NONE)
            continue;
        for (int m = 0; m < modeCount; ++m)
            if (modes[m].id == crtc->mode) {
                // The refresh rate is the pixel clock over the pixels of a whole frame, blanking
                // included: 148500000 Hz over 2200 by 1125 pixels gives 60 Hz.
                const double dots = double(modes[m].htotal) * modes[m].vtotal;
                // A zero clock or zero total gives no rate rather than a division by zero or a
                // rate of 0 Hz.
                if (modes[m].dot_clock == 0 || dots == 0)
                    return std::nullopt;
                return double(modes[m].dot_clock) / dots;
            }
    }
    return std::nullopt;
}

std::optional<std::string> WindowManager(const XcbConnection& x) {
    const xcb_atom_t check = x.Atom("_NET_SUPPORTING_WM_CHECK");
    // The root must name a window, and that window must name itself in the same property.
    const auto window = CardinalProperty(x, x.Screen().root, check, XCB_ATOM_WINDOW);
    // A stale property names a window that is gone or no longer points to itself.
    if (!window || CardinalProperty(x, xcb_window_t(*window), check, XCB_ATOM_WINDOW) != window)
        return std::nullopt;
    // The name comes from the checked window, as the convention asks.
    return WindowName(x, xcb_window_t(*window));
}

} // namespace

DisplayFacts ReadDisplayFacts(const std::string& display) {
    const XcbConnection x(display);
    return {RefreshHz(x), WindowManager(x), FindCompositor(x)};
}
