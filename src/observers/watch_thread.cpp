#include "observers/watch_thread.h"

#include <stdexcept>
#include <unistd.h>

void WatchThread::Start(std::function<void(int stop)> body) {
    if (pipe(m_wake) != 0)
        throw std::runtime_error("cannot make a pipe to stop an observer's thread");
    m_thread = std::thread([this, body = std::move(body)] { body(m_wake[0]); });
}

WatchThread::~WatchThread() {
    if (m_thread.joinable()) {
        const char stop = 1;
        if (write(m_wake[1], &stop, 1) != 1) {
            // The thread then ends with the connection it watches.
        }
        m_thread.join();
    }
    for (int fd : m_wake)
        if (fd >= 0)
            close(fd);
}
