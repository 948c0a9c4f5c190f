/*
 * Ending signals are blocked and then read from a signalfd on a watch thread of their own. The
 * first signal calls onSignal and starts the grace deadline, and later signals are read but
 * ignored. If a wait times out once that deadline has passed, onOverdue runs once. The watch
 * thread's stop ends the loop.
 */
#include "sweep/signal_watch.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <pthread.h>
#include <stdexcept>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// One set serves blocking, unblocking and the signalfd, so the three always agree.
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
    // A signalfd only receives blocked signals; unblocked, their default action would end the
    // process first.
    HoldEndingSignals();
    const sigset_t set = EndingSignals();
    m_signals = UniqueFd(signalfd(-1, &set, SFD_CLOEXEC));
    if (!m_signals)
        throw std::runtime_error("cannot watch for signals");
    m_watch.Start("signals", [this] { Watch(); });
}

void SignalWatch::Watch() noexcept {
    using Clock = std::chrono::steady_clock;
    bool signalled = false;
    Clock::time_point overdue; // the grace runs from the first signal, whatever follows
    while (true) {
        // A timeout of -1 waits until a signal or a stop. After a signal, the timeout is the time
        // left to the deadline, floored at zero: with a 2000 ms grace and 500 ms gone, it is 1.5e9
        // ns.
        int64_t timeoutNs = -1;
        if (signalled)
            timeoutNs = std::max<int64_t>(
                std::chrono::ceil<std::chrono::nanoseconds>(overdue - Clock::now()).count(), 0);
        const WatchThread::Woken woken = m_watch.WaitFor(m_signals.Get(), timeoutNs);
        if (woken == WatchThread::Woken::Stopped)
            return;
        if (woken == WatchThread::Woken::Quiet) {
            if (signalled && Clock::now() >= overdue) { // the program has not ended in time
                try {
                    m_onOverdue();
                } catch (...) {
                }
                signalled = false; // should it return, wait to be stopped
            }
            continue;
        }
        signalfd_siginfo info{};
        // A short or failed read is skipped like a repeat signal, so only the first full read sets
        // the deadline.
        if (read(m_signals.Get(), &info, sizeof info) != sizeof info || signalled)
            continue; // a second signal changes nothing
        signalled = true;
        overdue = Clock::now() + m_grace;
        try {
            m_onSignal(int(info.ssi_signo));
        } catch (...) {
        }
    }
}
