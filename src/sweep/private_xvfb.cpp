/*
 * Starts Xvfb as a child process that picks its own display and writes the display number down a
 * pipe, and stops it again. The constructor forks, prepares the child and execs the server, then
 * reads the pipe until a newline arrives or about 20 seconds pass. Stop sends SIGTERM, waits up to
 * 5 seconds, then kills the child and reaps it.
 */
#include "sweep/private_xvfb.h"

#include "sweep/signal_watch.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr int kStartMs = 20000;
constexpr int kStopMs = 5000;
} // namespace

PrivateXvfb::PrivateXvfb() {
    int number[2];
    if (pipe2(number, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot start Xvfb: no pipe");
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid < 0) {
        close(number[0]);
        close(number[1]);
        throw std::runtime_error("cannot start Xvfb: cannot fork");
    }
    if (m_pid == 0) {
        SignalWatch::ReleaseEndingSignals(); // the sweep holds them back; the server must not
        setpgid(0, 0);                  // not in the terminal's Ctrl-C
        prctl(PR_SET_PDEATHSIG, SIGTERM); // gone with the sweep
        // If the parent died before the death signal was armed, the child would never receive it,
        // so the child quits instead.
        if (getppid() != parent)
            _exit(127);
        const int fd = dup(number[1]); // without close-on-exec, for -displayfd
        const std::string fdText = std::to_string(fd);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's copy of the write end closed, read returns 0 once the child has gone,
    // rather than the loop waiting out the deadline.
    close(number[1]);
    std::string text;
    pollfd ready{number[0], POLLIN, 0};
    // time() counts whole seconds, so the wait lasts 20 to 21 seconds; each poll waits at most 200
    // ms.
    const auto deadline = std::time(nullptr) + kStartMs / 1000;
    while (text.find('\n') == std::string::npos && std::time(nullptr) <= deadline) {
        if (poll(&ready, 1, 200) <= 0)
            continue;
        char buffer[32];
        const ssize_t n = read(number[0], buffer, sizeof buffer);
        if (n <= 0)
            break; // the server ended without a display
        text.append(buffer, size_t(n));
    }
    close(number[0]);
    if (text.find('\n') == std::string::npos) {
        Stop();
        throw std::runtime_error("the private Xvfb did not start (is the package xvfb installed?)");
    }
    // The server writes the number and then a newline, so "1\n" becomes ":1".
    m_display = ":" + text.substr(0, text.find('\n'));
}

void PrivateXvfb::Stop() noexcept {
    // A pid of -1 means there is no child, so the destructor does nothing after an explicit Stop.
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    // 500 rounds of 10 ms give the server 5 seconds to exit after SIGTERM. The blocking wait after
    // SIGKILL reaps it.
    for (int waited = 0; waited < kStopMs; waited += 10) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        usleep(10000);
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}
