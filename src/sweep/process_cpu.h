#pragma once
// CPU time and memory, read from the kernel: the calling thread's CPU time, another
// process's (the X server's, found through the peer credentials of the program's socket
// to it), and the program's peak resident memory.
#include <cstdint>
#include <optional>
#include <sys/types.h>

int64_t ThreadCpuMicroseconds();
// Everything the process has used so far, or nothing when it cannot be read.
std::optional<int64_t> ProcessCpuMicroseconds(pid_t process);
// The process at the other end of a local socket, or nothing (a remote server).
std::optional<pid_t> PeerProcess(int socket);
int64_t PeakResidentKib();
