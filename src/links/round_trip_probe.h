#pragma once
// Round trips through a link, on an X connection of their own (never the window's): a
// GetInputFocus request and its reply, kEveryMs apart, on a thread of its own. Each is
// kept with the monotonic time its reply came. XCB, not Xlib: a link that goes away ends
// the probe, never the program through Xlib's fatal I/O handler.
#include "observers/watch_thread.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct xcb_connection_t;

class RoundTripProbe {
public:
    static constexpr int kEveryMs = 100;
    // The cookie (MIT-MAGIC-COOKIE-1) to present, or none. Raises std::runtime_error when
    // the display does not accept the connection.
    RoundTripProbe(const std::string& display, const std::string& authName,
                   const std::string& authData);
    ~RoundTripProbe();
    RoundTripProbe(const RoundTripProbe&) = delete;
    RoundTripProbe& operator=(const RoundTripProbe&) = delete;

    // The round trips, in ms, whose replies came from `from` to `to` (monotonic ns).
    std::vector<double> Between(int64_t from, int64_t to) const;

private:
    void Probe() noexcept;

    struct Sample {
        int64_t at;
        double ms;
    };
    xcb_connection_t* m_connection = nullptr;
    mutable std::mutex m_lock; // over m_samples
    std::vector<Sample> m_samples;
    WatchThread m_watch; // stopped in the destructor, before the connection goes
};
