/*
 * Reads CPU time and memory from the kernel: the calling thread's CPU clock, another process's
 * user and system time from its /proc stat line, the pid at the other end of a local socket, and
 * this process's peak resident size.
 */
#include "sweep/process_cpu.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

int64_t ThreadCpuMicroseconds() {
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return int64_t(used.tv_sec) * 1000000 + used.tv_nsec / 1000;
}

std::optional<int64_t> ProcessCpuMicroseconds(pid_t process) {
    const std::string path = "/proc/" + std::to_string(process) + "/stat";
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return std::nullopt;
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    // The command name may hold blanks and parentheses: the fields follow its last ')'.
    const char* fields = read ? std::strrchr(line, ')') : nullptr;
    unsigned long user = 0, system = 0;
    // Skips the state and ten numbers to reach fields 14 and 15, user and system time in clock
    // ticks.
    if (!fields || std::sscanf(fields + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                               &user, &system) != 2)
        return std::nullopt;
    const long ticks = sysconf(_SC_CLK_TCK);
    // Converts ticks to microseconds: 250 ticks at 100 per second give 2500000.
    return int64_t(user + system) * 1000000 / ticks;
}

std::optional<pid_t> PeerProcess(int socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0)
        return std::nullopt;
    return peer.pid;
}

int64_t PeakResidentKib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
