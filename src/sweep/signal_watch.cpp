#include "sweep/signal_watch.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

sigset_t EndingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&set, signal);
    return set;
}

} // namespace

void SignalWatch::HoldEndingSignals() {
    const sigset_t set = EndingSignals();
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        throw std::runtime_error("cannot hold the signals back");
}

void SignalWatch::ReleaseEndingSignals() noexcept {
    const sigset_t set = EndingSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

SignalWatch::SignalWatch(std::function<void(int)> onSignal, std::function<void()> onOverdue,
                         std::chrono::milliseconds grace)
    : m_onSignal(std::move(onSignal)), m_onOverdue(std::move(onOverdue)), m_grace(grace) {
    HoldEndingSignals();
    const sigset_t set = EndingSignals();
    m_signals = signalfd(-1, &set, SFD_CLOEXEC);
    m_stop = eventfd(0, EFD_CLOEXEC);
    if (m_signals < 0 || m_stop < 0) {
        for (int fd : {m_signals, m_stop})
            if (fd >= 0)
                close(fd);
        throw std::runtime_error("cannot watch for signals");
    }
    m_thread = std::thread([this] { Watch(); });
}

SignalWatch::~SignalWatch() {
    const uint64_t one = 1;
    if (write(m_stop, &one, sizeof one) != sizeof one) {
        // An eventfd takes a write unless its count is near overflow.
    }
    m_thread.join();
    close(m_signals);
    close(m_stop);
}

void SignalWatch::Watch() noexcept {
    using Clock = std::chrono::steady_clock;
    pollfd sources[2] = {{m_signals, POLLIN, 0}, {m_stop, POLLIN, 0}};
    bool signalled = false;
    Clock::time_point overdue; // the grace runs from the first signal, whatever follows
    while (true) {
        int timeout = -1;
        if (signalled) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(overdue - Clock::now());
            timeout = int(std::max<int64_t>(left.count(), 0));
        }
        const int ready = poll(sources, 2, timeout);
        if (ready < 0)
            continue;
        if (sources[1].revents)
            return;
        if (ready == 0) { // the grace is over and the program has not ended
            try {
                m_onOverdue();
            } catch (...) {
            }
            signalled = false; // should it return, wait to be stopped
            continue;
        }
        signalfd_siginfo info{};
        if (read(m_signals, &info, sizeof info) != sizeof info || signalled)
            continue; // a second signal changes nothing
        signalled = true;
        overdue = Clock::now() + m_grace;
        try {
            m_onSignal(int(info.ssi_signo));
        } catch (...) {
        }
    }
}
