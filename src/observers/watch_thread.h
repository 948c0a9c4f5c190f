#pragma once
// The thread under an observer, the delay line, the round-trip probe or the signal watch:
// it waits on its source and on a wake pipe, so that its owner can stop it at any time,
// however long the source stays quiet. The owner's loop runs on it and asks Wait between
// its reads.
// Destroyed, it stops and joins the thread: make it the observer's last member.
#include "platform/unique_fd.h"

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

class WatchThread {
public:
    WatchThread() = default;
    ~WatchThread() { Stop(); }
    WatchThread(const WatchThread&) = delete;
    WatchThread& operator=(const WatchThread&) = delete;

    // Runs watch on a thread of its own; what names the watch in the message of a failure
    // (std::runtime_error). watch must not throw.
    void Start(const std::string& what, std::function<void()> watch);
    // On the thread: waits until fd has something to read, for at most timeoutNs (-1: no
    // limit; 0: only looks); a negative fd waits on the wake alone. A signal does not cut
    // the wait short. False once Stop was asked: the loop then returns.
    bool Wait(int fd, int64_t timeoutNs = -1) const;
    // The same, telling a wait that ended with something to read from one that ran out.
    enum class Woken { Readable, Quiet, Stopped };
    Woken WaitFor(int fd, int64_t timeoutNs = -1) const;
    // For a loop that waits on several sources itself: readable once Stop was asked.
    int WakeFd() const { return m_wakeRead.Get(); }
    // Wakes the thread, then does alsoWake (for a thread that may be in a read rather than
    // in Wait), and waits for it to end; nothing when it is not running.
    void Stop(const std::function<void()>& alsoWake = nullptr) noexcept;

private:
    UniqueFd m_wakeRead, m_wakeWrite;
    std::thread m_thread;
};
