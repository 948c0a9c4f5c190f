#pragma once
// The unix sockets a process of the test's own holds, read from /proc: by name while they
// live, and by inode once they should be gone, so that another program's socket of the
// same name is never taken for one of the test's.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

struct UnixSocket {
    std::string inode, name; // name "" when unnamed; abstract names start with @
};

// The fields of a line of /proc/net/unix: the inode is the seventh, the name the eighth.
inline bool ReadUnixSocketLine(const std::string& line, UnixSocket& socket) {
    std::istringstream fields(line);
    std::string field;
    for (int i = 0; i < 7; ++i) {
        if (!(fields >> field))
            return false;
    }
    socket.inode = field;
    socket.name.clear();
    fields >> socket.name;
    return true;
}

// The unix sockets that process (a pid, or "self") holds.
inline std::vector<UnixSocket> UnixSocketsOf(const std::string& process) {
    std::vector<std::string> inodes;
    const std::string fds = "/proc/" + process + "/fd";
    if (DIR* folder = opendir(fds.c_str())) {
        while (const dirent* entry = readdir(folder)) {
            char target[64] = {};
            const std::string fd = fds + "/" + entry->d_name;
            if (readlink(fd.c_str(), target, sizeof target - 1) > 0 &&
                std::string_view(target).rfind("socket:[", 0) == 0)
                inodes.push_back(std::string(target + 8, std::strlen(target) - 9));
        }
        closedir(folder);
    }
    std::vector<UnixSocket> held;
    std::ifstream table("/proc/net/unix");
    std::string line;
    std::getline(table, line); // the heading
    for (UnixSocket socket; std::getline(table, line);)
        if (ReadUnixSocketLine(line, socket) &&
            std::find(inodes.begin(), inodes.end(), socket.inode) != inodes.end())
            held.push_back(socket);
    return held;
}

// Whether the kernel still knows the unix socket of that inode.
inline bool UnixSocketLives(const std::string& inode) {
    std::ifstream table("/proc/net/unix");
    std::string line;
    std::getline(table, line);
    for (UnixSocket socket; std::getline(table, line);)
        if (ReadUnixSocketLine(line, socket) && socket.inode == inode)
            return true;
    return false;
}
