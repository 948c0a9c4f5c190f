#pragma once
// CPU time and memory, read from the kernel: the calling thread's CPU time, another
// process's (the X server's: the process holding the other end of the program's socket to
// it) and its program name, and the program's peak resident memory.
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

int64_t ThreadCpuMicroseconds();

// Everything a process has used so far, and the smallest step its source can show.
struct CpuReading {
    int64_t usedNs = 0;
    int64_t resolutionNs = 1;
};
// Nothing when it cannot be read.
std::optional<CpuReading> ProcessCpu(pid_t process);
// The process at the other end of a local socket: the one holding the peer socket, else
// the one that listened (its peer credentials); nothing for a remote server.
std::optional<pid_t> PeerProcess(int socket);
// The name the process runs under (its command, as the kernel keeps it), or nothing.
std::optional<std::string> ProcessName(pid_t process);

// The highest resident memory since the last reset (or the start), in KiB.
int64_t PeakResidentKib();
// Starts the peak afresh from what is resident now; false when the kernel cannot.
bool ResetPeakResident();
