#pragma once
// CPU accounting for the frame-path comparison: the client's own CPU time and the X
// server's (from /proc, the server's pid in TAMRIX_XVFB_PID), in seconds.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <unistd.h>

inline double ClientCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

inline double ServerCpuSeconds() {
    const char* pid = std::getenv("TAMRIX_XVFB_PID");
    if (!pid)
        return 0;
    std::ifstream stat(std::string("/proc/") + pid + "/stat");
    std::string field;
    for (int i = 1; i <= 13 && stat >> field; ++i) {
    }
    long user = 0, system = 0;
    stat >> user >> system;
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// One line of the comparison: label, then µs of client and server CPU per frame.
inline void PrintCost(const char* label, int width, int height, double client, double server,
                      int frames) {
    std::printf("%-28s %4dx%-4d client %7.1f us  server %7.1f us\n", label, width, height,
                client / frames * 1e6, server / frames * 1e6);
}
