#pragma once
// X servers of the test's own (Xvfb, Xvnc), each picking its own display number and
// saying it on its standard output (-displayfd 1): no display another test uses is
// touched. The waits on them are deadlines that only a hang reaches.
#include "support/child_process.h"

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Waits until done() holds or the time is up: a deadline that only a hang reaches.
inline bool WaitFor(const std::function<bool()>& done, int seconds = 300) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return done();
}

inline std::vector<std::string> Everything() {
    return Environment([](const std::string&) { return true; });
}

struct OwnServer {
    explicit OwnServer(std::vector<std::string> options = {}) {
        // -noreset: a client that connects as the last one leaves finds the server up, not
        // starting afresh.
        std::vector<std::string> argv = {"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp",
                                         "-noreset"};
        argv.insert(argv.end(), options.begin(), options.end());
        server = std::make_unique<Child>(argv, Everything());
        if (WaitFor([&] { return server->Output().find('\n') != std::string::npos; }))
            display = ":" + server->Output().substr(0, server->Output().find('\n'));
    }
    ~OwnServer() {
        kill(server->pid, SIGCONT);
        kill(server->pid, SIGTERM);
        server->Wait(30000);
    }
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;
    std::unique_ptr<Child> server;
    std::string display; // empty when it did not start
};

struct OwnXServer {
    // program and its options, less -displayfd.
    explicit OwnXServer(std::vector<std::string> argv, int deadlineS = 60) {
        argv.insert(argv.begin() + 1, {"-displayfd", "1"});
        server =
            std::make_unique<Child>(argv, Environment([](const std::string&) { return true; }));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(deadlineS);
        while (server->Output().find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string said = server->Output();
        if (said.find('\n') != std::string::npos)
            display = ":" + said.substr(0, said.find('\n'));
    }
    ~OwnXServer() {
        kill(server->pid, SIGTERM);
        server->Wait(30000);
    }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;
    std::unique_ptr<Child> server;
    std::string display; // empty when it did not start
};
