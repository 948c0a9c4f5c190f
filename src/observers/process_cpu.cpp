#include "observers/process_cpu.h"

#include "observers/peer_socket.h"

#include "platform/sysutils.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int64_t Nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * kNanosecondsPerSecond + t.tv_nsec; }

// The run time the scheduler accounts, in ns: where the process's CPU clock is refused.
std::optional<int64_t> ScheduledNanoseconds(pid_t process) {
    std::ifstream file("/proc/" + std::to_string(process) + "/schedstat");
    long long ran = 0;
    if (!(file >> ran))
        return std::nullopt;
    return ran;
}

// A line "Name:   value kB" of /proc/self/status.
std::optional<int64_t> StatusKib(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name + ":", 0) == 0)
            return std::stoll(line.substr(name.size() + 1));
    return std::nullopt;
}

} // namespace

int64_t ThreadCpuMicroseconds() {
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return Nanoseconds(used) / 1000;
}

std::optional<CpuReading> ProcessCpu(pid_t process) {
    // Linux lets any process read another's CPU clock, in ns; /proc/PID/stat would give
    // it only in scheduler ticks (10 ms).
    clockid_t clock{};
    timespec used{}, resolution{};
    if (clock_getcpuclockid(process, &clock) == 0 && clock_gettime(clock, &used) == 0) {
        clock_getres(clock, &resolution);
        return CpuReading{Nanoseconds(used), std::max<int64_t>(1, Nanoseconds(resolution))};
    }
    if (const auto ran = ScheduledNanoseconds(process))
        return CpuReading{*ran, 1};
    return std::nullopt;
}

std::optional<pid_t> PeerProcess(int socket) {
    if (const auto holder = PeerSocketHolder(socket))
        return holder;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0)
        return std::nullopt;
    return peer.pid;
}

std::optional<std::string> ProcessName(pid_t process) {
    std::ifstream file("/proc/" + std::to_string(process) + "/comm");
    std::string name;
    if (!std::getline(file, name) || name.empty())
        return std::nullopt;
    // The kernel keeps 15 bytes of the name, which may end inside a character: its first
    // bytes are dropped, not passed on as a byte that is no text.
    size_t start = name.size();
    while (start > 0 && (static_cast<unsigned char>(name[start - 1]) & 0xC0) == 0x80)
        --start;
    if (start > 0) {
        const unsigned char lead = static_cast<unsigned char>(name[start - 1]);
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (lead >= 0xC0 && name.size() - (start - 1) < length)
            name.resize(start - 1);
    }
    return name;
}

int64_t PeakResidentKib() {
    if (const auto peak = StatusKib("VmHWM"))
        return *peak;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool ResetPeakResident() {
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5"; // resets the peak resident size to the present one (Linux 4.0)
    refs.flush();
    return bool(refs);
}
