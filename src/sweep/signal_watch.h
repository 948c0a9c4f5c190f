#pragma once
// The signals that end a sweep (SIGINT, SIGTERM, SIGHUP), taken on a thread of their own:
// they are honoured even while the window's thread waits on a stalled X server. At the
// first signal, onSignal runs on that thread; should the program still be running after
// the grace period, onOverdue runs there too, to write what was measured and end.
#include "observers/watch_thread.h"
#include "platform/unique_fd.h"

#include <chrono>
#include <functional>

class SignalWatch {
public:
    // Holds the signals back in the calling thread and in every thread and process it
    // starts later, until a watch takes them: call it before anything else.
    static void HoldEndingSignals();
    // In a child process before exec: the signals act on it as usual.
    static void ReleaseEndingSignals() noexcept;

    SignalWatch(std::function<void(int)> onSignal, std::function<void()> onOverdue,
                std::chrono::milliseconds grace);
    ~SignalWatch() = default; // stops watching; onOverdue does not run after it
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

private:
    void Watch() noexcept;

    std::function<void(int)> m_onSignal;
    std::function<void()> m_onOverdue;
    std::chrono::milliseconds m_grace;
    UniqueFd m_signals;  // signalfd
    WatchThread m_watch; // last: it stops the thread before the rest goes
};
