/*
 * Starts an Xvfb of the test's own that writes its display number to its output (-displayfd 1),
 * optionally with a compositing manager on it. The constructor learns the display from the first
 * output line; StartCompositor then polls until CompositorOwner reports an owner or the manager
 * exits. The destructor ends the manager before it SIGTERMs the server.
 */
#include "support/x_screen.h"

#include "observers/compositor.h"

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

// done is checked once more after the loop, so a condition met during the last sleep still counts.
bool WaitFor(const std::function<bool()>& done, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
}

// Every inherited DISPLAY entry is dropped first, so the Xvfb, given "", gets none.
std::vector<std::string> EnvironmentFor(const std::string& display) {
    auto environment =
        Environment([](const std::string& entry) { return entry.rfind("DISPLAY=", 0) != 0; });
    if (!display.empty())
        environment.push_back("DISPLAY=" + display);
    return environment;
}

bool Installed(const std::string& program) {
    return access(program.c_str(), X_OK) == 0;
}

XScreen::XScreen(std::vector<std::string> compositor, const std::string& size) {
    // -noreset: a server that resets as its last client goes refuses the next one meanwhile.
    server = std::make_unique<Child>(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1",
                                                              "-nolisten", "tcp", "-noreset",
                                                              "-screen", "0", size},
                                     EnvironmentFor(""));
    // Without a line in time, display stays empty and no compositor starts; callers check display.
    if (!WaitFor([&] { return server->Output().find('\n') != std::string::npos; }))
        return;
    // Output "7\n" gives ":7".
    display = ":" + server->Output().substr(0, server->Output().find('\n'));
    if (!compositor.empty())
        StartCompositor(compositor);
}

bool XScreen::StartCompositor(const std::vector<std::string>& compositor) {
    manager = std::make_unique<Child>(compositor, EnvironmentFor(display));
    const XcbConnection x(display);
    // A manager that has ended stops the wait early; the second check then decides.
    composited = WaitFor([&] { return CompositorOwner(x) != XCB_NONE || manager->Wait(1) >= 0; }) &&
                 CompositorOwner(x) != XCB_NONE;
    return composited;
}

XScreen::~XScreen() {
    manager.reset(); // before its server
    if (server) {
        kill(server->pid, SIGTERM);
        server->Wait(30000);
    }
}
