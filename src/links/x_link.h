#pragma once
// The window's path to an X server through a delay line of the sweep's own, and a probe
// of its round trip. The line listens on the abstract unix socket of a free display
// number (":N", which Xlib tries first for a local display): no file, so nothing is left
// behind on any way out, and no network interface. The number is the first free one of
// :200 to :299, else one drawn at random far above, so that another user who holds
// that range cannot block the link. The authorisation passes through it
// unchanged: the server's own cookie is made this process's (XSetAuthorization), so the
// window presents it through the line, and the line takes connections from this process
// only. The server's own observers keep their direct connections.
#include "figures/link_settings.h"
#include "links/delay_line.h"
#include "links/round_trip_probe.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>

class LinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Each way's queue: at 10 Mbit/s, most of a second of traffic.
inline constexpr size_t kLinkQueueBytes = 1 << 20;

class XLink {
public:
    // serverDisplay: empty for DISPLAY. Raises LinkError, with one line that says why,
    // when the display is not local, does not answer or refuses the line's connection, or
    // no display number is free for the line.
    XLink(const std::string& serverDisplay, const LinkSettings& settings);

    const std::string& Display() const { return m_display; } // for the window: ":N.S"
    const std::string& ServerDisplay() const { return m_serverDisplay; }
    std::optional<pid_t> ServerProcess() const { return m_serverProcess; }
    const DelayLine& Line() const { return *m_line; }
    const RoundTripProbe& Probe() const { return *m_probe; }
    // The line's connections in the order they come: the probe's, then the window's. No
    // more are taken: once both have come the line stops listening.
    static constexpr size_t kProbeConnection = 0, kWindowConnection = 1, kConnections = 2;

private:
    std::string m_serverDisplay, m_display;
    std::optional<pid_t> m_serverProcess;
    std::unique_ptr<DelayLine> m_line;
    std::unique_ptr<RoundTripProbe> m_probe; // before the line in destruction
};
