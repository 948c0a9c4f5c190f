#include "observers/watch_thread.h"

#include <stdexcept>
#include <string>
#include <unistd.h>

WatchThread::WatchThread(const char* observer) {
    if (pipe(m_wake) != 0)
        throw std::runtime_error(std::string("cannot make a pipe for the ") + observer);
}

void WatchThread::Start(std::function<void()> watch) {
    m_thread = std::thread(std::move(watch));
}

void WatchThread::Stop() {
    if (m_thread.joinable()) {
        const char stop = 1;
        if (write(m_wake[1], &stop, 1) != 1) {
            // The watch then ends with its connection.
        }
        m_thread.join();
    }
    for (int& fd : m_wake)
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
}
