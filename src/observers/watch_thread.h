#pragma once
// The thread an observer watches its connection on. The watch polls WakeFd() beside its
// connection and returns once it is readable: Stop (and the destructor) make it so, then
// wait for the watch to end. Declare it after everything the watch uses.
#include <functional>
#include <thread>

class WatchThread {
public:
    // Raises std::runtime_error when the wake-up pipe cannot be made.
    explicit WatchThread(const char* observer);
    ~WatchThread() { Stop(); }
    WatchThread(const WatchThread&) = delete;
    WatchThread& operator=(const WatchThread&) = delete;

    void Start(std::function<void()> watch);
    void Stop();
    int WakeFd() const { return m_wake[0]; }

private:
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
};
