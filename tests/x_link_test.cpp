// The link to a real X server (the test's Xvfb): what crosses it is counted exactly,
// its probe's round trip is at least twice the delay, its socket is abstract and gone
// with it, and a display it cannot serve is refused with one line.
#include "links/x_link.h"
#include "support/own_sockets.h"

#include <gtest/gtest.h> // before the X headers, which define None

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// The inode of this process's unix socket of that name, or "".
std::string OwnSocketNamed(const std::string& name) {
    for (const UnixSocket& socket : UnixSocketsOf("self"))
        if (socket.name == name)
            return socket.inode;
    return "";
}

TEST(XLink, CountsWhatCrossesItAndItsProbeWaitsForTheDelay) {
    constexpr double kDelayMs = 15;
    constexpr int kSyncs = 20;
    std::string socket, inode;
    {
        const XLink link("", LinkSettings{kDelayMs, std::nullopt});
        const std::string number = link.Display().substr(1, link.Display().find('.') - 1);
        socket = "/tmp/.X11-unix/X" + number;
        inode = OwnSocketNamed("@" + socket);
        EXPECT_NE(inode, "") << socket;
        EXPECT_FALSE(Exists(socket));          // no file
        ASSERT_EQ(link.Line().Accepted(), 1u); // the probe's

        const std::unique_ptr<Display, int (*)(Display*)> window(
            XOpenDisplay(link.Display().c_str()), XCloseDisplay);
        ASSERT_TRUE(window);
        ASSERT_EQ(link.Line().Accepted(), 2u);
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
        for (double trip : trips)
            EXPECT_GE(trip, 2 * kDelayMs);
    }
    ASSERT_NE(inode, "");
    EXPECT_FALSE(UnixSocketLives(inode)) << socket; // gone with the link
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

} // namespace
