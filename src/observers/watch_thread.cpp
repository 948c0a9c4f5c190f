/*
 * Lets an owner stop a thread that blocks on a descriptor. Start makes a close-on-exec pipe and
 * runs the loop on a new thread, whose waits ppoll the source and the pipe together. Stop writes
 * one byte that is never read back, so every later wait reports Stopped; it then runs alsoWake and
 * joins.
 */
#include "observers/watch_thread.h"

#include "platform/sysutils.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <time.h>
#include <unistd.h>

void WatchThread::Start(const std::string& what, std::function<void()> watch) {
    int wake[2];
    if (pipe2(wake, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe for the " + what);
    m_wakeRead = UniqueFd(wake[0]);
    m_wakeWrite = UniqueFd(wake[1]);
    m_thread = std::thread(std::move(watch));
}

WatchThread::Woken WatchThread::WaitFor(int fd, int64_t timeoutNs) const {
    constexpr int64_t kNsPerS = 1000000000;
    pollfd sources[2] = {{fd, POLLIN, 0}, {m_wakeRead.Get(), POLLIN, 0}};
    const int64_t end = timeoutNs < 0 ? 0 : MonotonicNanoseconds() + timeoutNs;
    int ready;
    do { // an interrupted wait goes on for the time left
        // The end is fixed once, so a wait cut short by a signal resumes with only the time left,
        // floored at 0; a negative timeout gives ppoll no timeout, so it waits without limit.
        const int64_t left = timeoutNs < 0 ? 0 : std::max<int64_t>(end - MonotonicNanoseconds(), 0);
        const timespec timeout{time_t(left / kNsPerS), long(left % kNsPerS)};
        ready = ppoll(sources, 2, timeoutNs < 0 ? nullptr : &timeout, nullptr);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return Woken::Quiet;
    // The wake is checked first, so a stop wins over data; any event on the source, a hang-up
    // included, counts as Readable.
    if (sources[1].revents)
        return Woken::Stopped;
    return sources[0].revents ? Woken::Readable : Woken::Quiet;
}

bool WatchThread::Wait(int fd, int64_t timeoutNs) const {
    return WaitFor(fd, timeoutNs) != Woken::Stopped;
}

void WatchThread::Stop(const std::function<void()>& alsoWake) noexcept {
    if (!m_thread.joinable())
        return;
    const char stop = 1;
    if (write(m_wakeWrite.Get(), &stop, 1) != 1) {
        // The thread then ends with its connection, or by alsoWake.
    }
    if (alsoWake)
        alsoWake();
    m_thread.join();
}
