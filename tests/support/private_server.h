#pragma once
// X servers of a test's own, each on the first free display it finds itself (-displayfd),
// stopped with the test; and the waits such tests make, whose deadline only a hang reaches.
#include "support/child_process.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

constexpr int kServerDeadlineS = 300; // seconds; only a hang reaches it

inline std::vector<std::string> Everything() {
    return Environment([](const std::string&) { return true; });
}

inline bool WaitFor(const std::function<bool()>& done, int seconds = kServerDeadlineS) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
}

// A loopback port nobody listens on now.
inline int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// A server started as program -displayfd 1 arguments...
struct PrivateServer {
    PrivateServer(const std::string& program, const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{program, "-displayfd", "1"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        server = std::make_unique<Child>(argv, Everything());
        if (WaitFor([&] { return server->Output().find('\n') != std::string::npos; }))
            display = ":" + server->Output().substr(0, server->Output().find('\n'));
    }
    ~PrivateServer() {
        kill(server->pid, SIGTERM);
        server->Wait(30000);
    }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;
    std::unique_ptr<Child> server;
    std::string display; // empty when it did not start
};

// An Xvnc of the test's own, on the loopback only, with its VNC port.
struct PrivateXvnc : PrivateServer {
    explicit PrivateXvnc(int port = FreePort())
        : PrivateServer("/usr/bin/Xvnc",
                        {"-SecurityTypes", "None", "-localhost", "-nolisten", "tcp", "-geometry",
                         "1280x1024", "-depth", "24", "-rfbport", std::to_string(port)}),
          port(port) {}
    std::string Url() const { return "vnc://127.0.0.1:" + std::to_string(port); }
    int port;
};
