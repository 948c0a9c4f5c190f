#pragma once
// A virtual X server of the sweep's own, on a free display that the server picks itself
// (-displayfd). Stopped by the destructor or Stop(), on every way out; it also ends by
// itself should the sweep die, and a Ctrl-C at the terminal reaches only the sweep.
#include <string>
#include <sys/types.h>

class PrivateXvfb {
public:
    // Raises std::runtime_error when the server does not start within 20 s.
    PrivateXvfb();
    ~PrivateXvfb() { Stop(); }
    PrivateXvfb(const PrivateXvfb&) = delete;
    PrivateXvfb& operator=(const PrivateXvfb&) = delete;

    const std::string& Display() const { return m_display; } // ":N"
    void Stop() noexcept;

private:
    pid_t m_pid = -1;
    std::string m_display;
};
