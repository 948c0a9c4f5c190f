#pragma once
// Keeps one Xlib connection's protocol errors to itself. Xlib's error handler is
// process-wide and the toolkit's ends the program, yet an observer's requests fail in the
// ordinary course (a window gone, a screen shrunk): the trap takes over the display's own
// conversion of every error code, which Xlib asks before that handler, counts the error
// and drops it. Made after the display's extensions are set up (they set their own
// conversions); kept until the display is closed (XCloseDisplay still meets errors).
#include <atomic>
#include <cstdint>

struct _XDisplay;

class XlibErrorTrap {
public:
    explicit XlibErrorTrap(_XDisplay* display);
    ~XlibErrorTrap();
    XlibErrorTrap(const XlibErrorTrap&) = delete;
    XlibErrorTrap& operator=(const XlibErrorTrap&) = delete;

    // Errors that came on the connection so far, and the last one's X error code.
    uint64_t Count() const { return m_count.load(std::memory_order_acquire); }
    int LastCode() const { return m_lastCode.load(std::memory_order_acquire); }

private:
    friend struct XlibErrorHandler;
    _XDisplay* m_display;
    std::atomic<uint64_t> m_count{0};
    std::atomic<int> m_lastCode{0};
};
