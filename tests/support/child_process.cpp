/*
 * Starts a program as a child process with a chosen environment, its standard output and standard
 * error each going to a fresh temporary file, and lets a test poll for its exit and read those
 * files. The constructor creates both files and spawns the child, Wait reaps it and caches the
 * status, Output and Errors read the files at any time, even while the child still writes, and the
 * destructor kills a child never reaped and deletes the files.
 */
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {
std::string TemporaryFile() {
    char name[] = "/tmp/tamrix-test-XXXXXX";
    // mkstemp creates the file and replaces the trailing XXXXXX in name, so the returned path
    // already exists for the child to open.
    close(mkstemp(name));
    return name;
}
} // namespace

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
    : outputFile(TemporaryFile()), errorFile(TemporaryFile()) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens the file with O_WRONLY and no O_CREAT, which works only because
    // TemporaryFile created it.
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_TRUNC, 0);
    std::vector<char*> args, env;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : environment)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    // posix_spawn does no PATH search, so argv[0] must be a full path, and the child sees only
    // environment, not this process's variables; the c_str pointers stay valid because argv and
    // environment outlive the call.
    EXPECT_EQ(posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
}

Child::~Child() {
    // status still at -1 means no Wait reaped the child, so it is killed and then waited for,
    // which leaves no zombie behind.
    if (status < 0 && pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    unlink(outputFile.c_str());
    unlink(errorFile.c_str());
}

int Child::Wait(int timeoutMs) {
    if (status != -1) // ended and reaped before
        return status;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) { // looks at least once, so that Wait(0) asks without waiting
        int raw = 0;
        if (waitpid(pid, &raw, WNOHANG) == pid) {
            // A normal exit with 3 gives 3, while a child killed by SIGTERM (15) gives 128 + 15 =
            // 143.
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return status;
        }
        // A timeout returns -1 without touching status, so a later Wait can still reap the child.
        if (std::chrono::steady_clock::now() >= end)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string Child::Contents(const std::string& path) {
    std::string text;
    // A file that cannot be opened yields an empty string.
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

std::vector<std::string> Environment(const std::function<bool(const std::string&)>& keep) {
    std::vector<std::string> result;
    for (char** e = environ; *e; ++e)
        if (keep(*e))
            result.emplace_back(*e);
    return result;
}
