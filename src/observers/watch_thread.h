#pragma once
// The thread an observer watches its connection on, and the one way it is stopped: a
// pipe, written once, whose reading end the thread's poll watches beside its own.
// Destroyed, it stops and joins the thread: make it the observer's last member, so that
// the thread ends before what it watches goes.
#include <functional>
#include <thread>

class WatchThread {
public:
    // Raises std::runtime_error, naming the observer, when no pipe can be made.
    explicit WatchThread(const char* observer);
    ~WatchThread();
    WatchThread(const WatchThread&) = delete;
    WatchThread& operator=(const WatchThread&) = delete;

    // Runs body(stop) on the thread: body returns once stop is readable.
    void Start(std::function<void(int stop)> body);

private:
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
};
