#pragma once
// A folder of its own for a test's files, removed with what is in it.
#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

struct TempFolder {
    TempFolder() {
        char name[] = "/tmp/tamrix-test-XXXXXX";
        if (!mkdtemp(name))
            throw std::runtime_error("cannot make a folder in /tmp");
        path = name;
    }
    ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    // What it holds, by name, in order.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        if (DIR* dir = opendir(path.c_str())) {
            while (dirent* entry = readdir(dir))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    names.push_back(entry->d_name);
            closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string path;
};
