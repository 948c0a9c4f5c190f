// The link to a real X server (the test's Xvfb): what crosses it is counted exactly,
// its probe's round trip is at least twice the delay, its socket is abstract and gone
// with it, and a display it cannot serve is refused with one line.
#include "links/x_link.h"

#include <gtest/gtest.h> // before the X headers, which define None

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <sstream>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// This process's unix sockets of that name (abstract names start with @), as the kernel
// lists them; listening: only one that listens. Another program may take the same name
// once the line has let it go, so only sockets this process holds count.
size_t OwnSockets(const std::string& name, bool listening = false) {
    std::vector<std::string> held;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(fds)) {
            char target[64] = {};
            const std::string fd = std::string("/proc/self/fd/") + entry->d_name;
            if (readlink(fd.c_str(), target, sizeof target - 1) > 0)
                held.push_back(target);
        }
        closedir(fds);
    }
    constexpr const char* kListening = "01"; // the table's state of a listening socket
    std::ifstream table("/proc/net/unix");
    size_t count = 0;
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string slot, references, protocol, flags, type, state, inode, path;
        fields >> slot >> references >> protocol >> flags >> type >> state >> inode >> path;
        if (path == name && (!listening || state == kListening) &&
            std::find(held.begin(), held.end(), "socket:[" + inode + "]") != held.end())
            ++count;
    }
    return count;
}

TEST(XLink, CountsWhatCrossesItAndItsProbeWaitsForTheDelay) {
    constexpr double kDelayMs = 15;
    constexpr int kSyncs = 20;
    std::string socket;
    {
        const XLink link("", LinkSettings{kDelayMs, std::nullopt});
        const std::string number = link.Display().substr(1, link.Display().find('.') - 1);
        socket = "/tmp/.X11-unix/X" + number;
        EXPECT_EQ(OwnSockets("@" + socket, true), 1u);
        EXPECT_FALSE(Exists(socket));          // no file
        ASSERT_EQ(link.Line().Accepted(), 1u); // the probe's

        const std::unique_ptr<Display, int (*)(Display*)> window(
            XOpenDisplay(link.Display().c_str()), XCloseDisplay);
        ASSERT_TRUE(window);
        ASSERT_EQ(link.Line().Accepted(), 2u);
        EXPECT_EQ(OwnSockets("@" + socket, true), 0u); // both have come: no longer listening
        const size_t w = XLink::kWindowConnection;
        XSync(window.get(), False);
        const uint64_t to = link.Line().Bytes(w, DelayLine::TWay::ToServer);
        const uint64_t from = link.Line().Bytes(w, DelayLine::TWay::FromServer);
        const uint64_t replies = link.Line().Replies(w);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kSyncs; ++i)
            XSync(window.get(), False); // GetInputFocus: 4 bytes there, a 32-byte reply back
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        EXPECT_EQ(link.Line().Bytes(w, DelayLine::TWay::ToServer) - to, 4u * kSyncs);
        EXPECT_EQ(link.Line().Bytes(w, DelayLine::TWay::FromServer) - from, 32u * kSyncs);
        EXPECT_EQ(link.Line().Replies(w) - replies, uint64_t(kSyncs));
        EXPECT_GE(ms, 2 * kDelayMs * kSyncs);
        // The probe's round trips over that time: each at least there and back.
        const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
        const auto trips = link.Probe().Between(0, now);
        EXPECT_FALSE(trips.empty());
        // In ms: at least there and back; 100 times that only a stalled server or a figure
        // in the wrong unit reaches.
        for (double trip : trips) {
            EXPECT_GE(trip, 2 * kDelayMs);
            EXPECT_LT(trip, 100 * 2 * kDelayMs);
        }
    }
    EXPECT_EQ(OwnSockets("@" + socket), 0u); // gone with the link
}

TEST(XLink, ADisplayItCannotServeIsOneLine) {
    struct Case {
        const char* display;
        const char* says;
    };
    const Case cases[] = {{"127.0.0.1:0", "needs a display on this machine"},
                          {"otherhost:0", "needs a display on this machine"},
                          {":4999", "cannot reach the X display \":4999\""}};
    for (const Case& c : cases) {
        try {
            const XLink link(c.display, LinkSettings{1, std::nullopt});
            ADD_FAILURE() << c.display << " was accepted";
        } catch (const LinkError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

// Only the probe and the window ever connect: a third client, from this process even, is
// refused, and what crossed the line is theirs alone.
TEST(XLink, TakesNoConnectionAfterTheProbeAndTheWindow) {
    const XLink link("", LinkSettings{1, std::nullopt});
    const std::unique_ptr<Display, int (*)(Display*)> window(XOpenDisplay(link.Display().c_str()),
                                                             XCloseDisplay);
    ASSERT_TRUE(window);
    XSync(window.get(), False);
    ASSERT_EQ(link.Line().Accepted(), 2u);
    const std::unique_ptr<Display, int (*)(Display*)> third(XOpenDisplay(link.Display().c_str()),
                                                            XCloseDisplay);
    EXPECT_FALSE(third) << "a third connection through the line";
    EXPECT_EQ(link.Line().Accepted(), 2u);
    XSync(window.get(), False); // the window's own connection still works
    EXPECT_GT(link.Line().Replies(XLink::kWindowConnection), 0u);
}

// Every display number of the line's range held by someone else: the line takes a number
// drawn far above it, which the window reaches. In a network namespace of the test's own,
// where abstract names are private, so no other program on the machine loses the range.
TEST(XLink, ARangeHeldBySomeoneElseIsNoBlock) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        std::string said;
        if (unshare(CLONE_NEWNET) != 0) {
            said = std::string("skip: no network namespace: ") + std::strerror(errno);
        } else {
            std::vector<UniqueFd> held;
            for (int n = 200; n < 300; ++n)
                held.push_back(ListenAbstract("/tmp/.X11-unix/X" + std::to_string(n)));
            try {
                const XLink link("", LinkSettings{1, std::nullopt});
                Display* window = XOpenDisplay(link.Display().c_str());
                said = link.Display() + (window ? " reached" : " not reached");
                if (window) {
                    XSync(window, False);
                    XCloseDisplay(window);
                }
            } catch (const std::exception& e) {
                said = e.what();
            }
        }
        const ssize_t n = write(report[1], said.data(), said.size());
        _exit(n == ssize_t(said.size()) ? 0 : 1);
    }
    close(report[1]);
    std::string said;
    char chunk[256];
    for (ssize_t n; (n = read(report[0], chunk, sizeof chunk)) > 0;)
        said.append(chunk, size_t(n));
    close(report[0]);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (said.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << said;
    ASSERT_EQ(said.rfind(":", 0), 0u) << said;
    const long number = std::stol(said.substr(1));
    EXPECT_GE(number, 1000000) << said;
    EXPECT_NE(said.find(" reached"), std::string::npos) << said;
    EXPECT_EQ(said.find("not reached"), std::string::npos) << said;
}

} // namespace
