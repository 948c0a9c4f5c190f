#pragma once
// An X server of the test's own (Xvfb, Xvnc), which picks its own display number and
// says it on its standard output (-displayfd 1): no display another test uses is touched.
#include "support/child_process.h"

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
