#include "observers/watch_thread.h"

#include <stdexcept>
#include <string>
#include <unistd.h>

WatchThread::WatchThread(const char* observer) {
    if (pipe(m_wake) != 0)
        throw std::runtime_error(std::string("cannot make a pipe to stop the ") + observer +
                                 "'s thread");
}

void WatchThread::Start(std::function<void(int stop)> body) {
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
        close(fd);
}
