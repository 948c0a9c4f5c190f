/*
 * Times X round trips over a connection of its own through the link. A thread sends GetInputFocus,
 * blocks for the reply, and stores the time it took against the moment it came. It repeats every
 * kEveryMs for as long as the watch's wait allows. Between reads the samples under the lock from
 * other threads.
 */
#include "links/round_trip_probe.h"

#include "platform/sysutils.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <stdexcept>
#include <sys/socket.h>

RoundTripProbe::RoundTripProbe(const std::string& display, const std::string& authName,
                               const std::string& authData) {
    xcb_auth_info_t auth{int(authName.size()), const_cast<char*>(authName.data()),
                         int(authData.size()), const_cast<char*>(authData.data())};
    // An empty authName passes no auth info, leaving the choice to xcb.
    m_connection = xcb_connect_to_display_with_auth_info(
        display.c_str(), authName.empty() ? nullptr : &auth, nullptr);
    // A failed xcb connection is still disconnected to free it.
    if (xcb_connection_has_error(m_connection)) {
        xcb_disconnect(m_connection);
        throw std::runtime_error("the X display refused a connection through the link");
    }
    m_watch.Start("round trips", [this] { Probe(); });
}

RoundTripProbe::~RoundTripProbe() {
    // A reply that never comes (a stalled server) is given up.
    m_watch.Stop([this] { shutdown(xcb_get_file_descriptor(m_connection), SHUT_RDWR); });
    xcb_disconnect(m_connection);
}

std::vector<double> RoundTripProbe::Between(int64_t from, int64_t to) const {
    std::lock_guard lock(m_lock);
    std::vector<double> found;
    for (const Sample& s : m_samples)
        if (s.at >= from && s.at < to)
            found.push_back(s.ms);
    return found;
}

void RoundTripProbe::Probe() noexcept {
    constexpr int64_t kEveryNs = int64_t(kEveryMs) * 1000000;
    constexpr int kNoSource = -1; // a wait on the wake alone
    do {
        const int64_t sent = MonotonicNanoseconds();
        xcb_get_input_focus_reply_t* reply =
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        const int64_t came = MonotonicNanoseconds();
        if (!reply)
            return; // the link or the server is gone
        std::free(reply);
        try {
            std::lock_guard lock(m_lock);
            m_samples.push_back({came, double(came - sent) / 1e6});
        } catch (...) {
            return; // no memory for more: the cells have what was kept
        }
    } while (m_watch.Wait(kNoSource, kEveryNs));
}
