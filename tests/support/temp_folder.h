#pragma once
// A folder of its own for a test's files, removed with what is in it.
#include <cstdlib>
#include <stdexcept>
#include <string>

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
    std::string path;
};
