#pragma once
// Programs of the project started as child processes, for tests of their exit statuses,
// their messages and their files.
#include <functional>
#include <string>
#include <vector>
#include <sys/types.h>

// A child process with its standard output and standard error each kept in a file.
struct Child {
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
    ~Child(); // kills the child if it is still running
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // The exit status (128 + the signal for a killed child), or -1 if the child did not
    // end within timeoutMs.
    int Wait(int timeoutMs);
    std::string Errors() const { return Contents(errorFile); }
    std::string Output() const { return Contents(outputFile); }
    static std::string Contents(const std::string& path);

    pid_t pid = -1;
    int status = -1;
    std::string outputFile, errorFile;
};

// This process's environment, less what keep refuses.
std::vector<std::string> Environment(const std::function<bool(const std::string&)>& keep);
