// The link's parts that need no display: its settings, the count of an X server's
// replies, and the delay line itself on a loopback pair of sockets.
#include "figures/link_settings.h"
#include "links/delay_line.h"
#include "links/x_reply_count.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kHangMs = 30000; // only a hang reaches it

TEST(LinkSettings, ParsesDelayAndCapAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool good;
        double delayMs;
        std::optional<double> mbit;
    };
    const Case cases[] = {
        {"0", true, 0, std::nullopt},
        {"20", true, 20, std::nullopt},
        {"10,10", true, 10, 10.0},
        {"2.5,0.5", true, 2.5, 0.5},
        {"60000", true, 60000, std::nullopt},
        {"-5", false, 0, {}},
        {"abc", false, 0, {}},
        {"1e9", false, 0, {}},
        {"1000000000", false, 0, {}},
        {"", false, 0, {}},
        {"10,", false, 0, {}},
        {"10,0", false, 0, {}},
        {"10,-1", false, 0, {}},
        {"10,x", false, 0, {}},
        {"10,1e9", false, 0, {}},
        {"10,10,10", false, 0, {}},
        {"nan", false, 0, {}},
    };
    for (const Case& c : cases) {
        if (!c.good) {
            EXPECT_THROW(ParseLinkSettings(c.text), std::invalid_argument) << c.text;
            continue;
        }
        const LinkSettings settings = ParseLinkSettings(c.text);
        EXPECT_EQ(settings.delayMs, c.delayMs) << c.text;
        EXPECT_EQ(settings.mbit, c.mbit) << c.text;
    }
}

// An X server's stream, built by hand: the set-up answer, then messages.
struct Stream {
    bool big = false;
    std::vector<unsigned char> bytes;
    void Put16(size_t at, unsigned value) {
        bytes[at + (big ? 1 : 0)] = value & 0xff;
        bytes[at + (big ? 0 : 1)] = value >> 8 & 0xff;
    }
    void Put32(size_t at, unsigned value) {
        Put16(at + (big ? 2 : 0), value & 0xffff);
        Put16(at + (big ? 0 : 2), value >> 16);
    }
    void SetUp(unsigned units) {
        const size_t at = bytes.size();
        bytes.resize(at + 8 + 4 * units, 0x55);
        bytes[at] = 1;
        Put16(at + 6, units);
    }
    // type 1: a reply; 35: a generic event; 0: an error; others: events.
    void Message(unsigned char type, unsigned extraUnits = 0) {
        const size_t at = bytes.size();
        bytes.resize(at + 32 + 4 * extraUnits, 0x01); // a body full of "reply" bytes
        bytes[at] = type;
        Put32(at + 4, extraUnits);
    }
};

TEST(XReplyCount, CountsRepliesFedInPiecesOfAnySize) {
    struct Case {
        const char* what;
        bool big;
        std::vector<std::pair<unsigned char, unsigned>> messages; // type, extra units
        uint64_t replies;
    };
    const Case cases[] = {
        {"only the set-up", false, {}, 0},
        {"events and errors", false, {{12, 0}, {0, 0}, {2 | 0x80, 0}, {11, 0}}, 0},
        {"plain replies", false, {{1, 0}, {1, 0}, {1, 0}}, 3},
        {"long replies", false, {{1, 300}, {22, 0}, {1, 1}, {1, 70000}}, 3},
        {"generic events between", false, {{35, 5}, {1, 2}, {35, 0}, {1, 0}}, 2},
        {"big-endian", true, {{1, 258}, {12, 0}, {1, 3}}, 2},
    };
    for (const Case& c : cases) {
        Stream stream{c.big, {}};
        stream.SetUp(1000);
        for (const auto& [type, extra] : c.messages)
            stream.Message(type, extra);
        for (size_t piece : {size_t(1), size_t(3), size_t(7), size_t(32), stream.bytes.size()}) {
            XReplyCount count;
            count.SetClientByteOrder(c.big ? 'B' : 'l');
            for (size_t at = 0; at < stream.bytes.size(); at += piece)
                count.Feed(stream.bytes.data() + at, std::min(piece, stream.bytes.size() - at));
            EXPECT_EQ(count.Replies(), c.replies) << c.what << ", pieces of " << piece;
        }
    }
}

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Reads exactly size bytes, or fails at the hang deadline.
bool ReadAll(int fd, char* data, size_t size) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kHangMs);
    size_t done = 0;
    while (done < size && Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        const ssize_t n = read(fd, data + done, size - done);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return done == size;
}

bool WriteAll(int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = send(fd, data + done, size - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// A far end, a line to it and a client through it, all in this process.
struct Loopback {
    explicit Loopback(LineShape shape) {
        const std::string name = "tamrix-link-test-" + std::to_string(getpid());
        UniqueFd listening = ListenAbstract(name + "-server");
        EXPECT_TRUE(listening) << std::strerror(errno);
        line = std::make_unique<DelayLine>(
            ListenAbstract(name + "-line"), [name] { return ConnectUnix(name + "-server"); },
            shape);
        client = ConnectUnix(name + "-line");
        EXPECT_TRUE(client) << std::strerror(errno);
        pollfd p{listening.Get(), POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, kHangMs), 1);
        server = UniqueFd(accept4(listening.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        EXPECT_TRUE(server);
    }
    std::unique_ptr<DelayLine> line;
    UniqueFd client, server;
};

// Lower bounds only: a loaded machine makes a line slower, never faster. The delay is at
// least what was asked each way; the rate at most the cap, 5 % allowed for the clock.
TEST(DelayLine, DelaysEachWayAndKeepsToTheCap) {
    struct Case {
        double delayMs;
        double mbit; // 0: no cap
        size_t bulkBytes;
    };
    const Case cases[] = {{0, 0, 1 << 20}, {25, 0, 1 << 20}, {5, 8, 600000}, {30, 2, 200000}};
    for (const Case& c : cases) {
        const std::string what =
            std::to_string(c.delayMs) + " ms, " + std::to_string(c.mbit) + " Mbit/s";
        Loopback pair({int64_t(c.delayMs * 1e6), c.mbit * 1e6, 256 * 1024});
        // One byte there and back, five times: each way takes the delay at least.
        for (int i = 0; i < 5; ++i) {
            char byte = char('a' + i);
            const int64_t sent = NowNs();
            ASSERT_TRUE(WriteAll(pair.client.Get(), &byte, 1)) << what;
            ASSERT_TRUE(ReadAll(pair.server.Get(), &byte, 1)) << what;
            const int64_t there = NowNs();
            EXPECT_EQ(byte, char('a' + i)) << what;
            ASSERT_TRUE(WriteAll(pair.server.Get(), &byte, 1)) << what;
            ASSERT_TRUE(ReadAll(pair.client.Get(), &byte, 1)) << what;
            const int64_t back = NowNs();
            EXPECT_GE(double(there - sent) / 1e6, c.delayMs) << what;
            EXPECT_GE(double(back - there) / 1e6, c.delayMs) << what;
        }
        // A bulk transfer arrives whole and in order, no faster than the cap allows.
        std::string bulk(c.bulkBytes, '\0');
        for (size_t i = 0; i < bulk.size(); ++i)
            bulk[i] = char(i * 7 + i / 251);
        const int64_t start = NowNs();
        std::thread writer(
            [&] { EXPECT_TRUE(WriteAll(pair.client.Get(), bulk.data(), bulk.size())); });
        std::string got(bulk.size(), '\0');
        EXPECT_TRUE(ReadAll(pair.server.Get(), got.data(), got.size())) << what;
        const double seconds = double(NowNs() - start) / 1e9;
        writer.join();
        EXPECT_TRUE(got == bulk) << what;
        if (c.mbit > 0) {
            EXPECT_LE(double(bulk.size()) * 8 / seconds / 1e6, c.mbit * 1.05) << what;
        }
        // The line's own count is the bytes sent: five, the bulk, and five back.
        EXPECT_EQ(pair.line->Bytes(0, DelayLine::TWay::ToServer), 5 + bulk.size()) << what;
        EXPECT_EQ(pair.line->Bytes(0, DelayLine::TWay::FromServer), 5u) << what;
        EXPECT_EQ(pair.line->Overdue(0), 0u) << what;
    }
}

// A far end that reads nothing: the line takes no more than its queue, and reports what
// it holds past its time.
TEST(DelayLine, HoldsAtMostItsQueue) {
    constexpr size_t kQueue = 256 * 1024, kSent = 8 << 20;
    Loopback pair({int64_t(1e6), 0, kQueue});
    std::thread writer([&] {
        std::string chunk(64 * 1024, 'x');
        for (size_t sent = 0; sent < kSent; sent += chunk.size())
            if (!WriteAll(pair.client.Get(), chunk.data(), chunk.size()))
                return; // the client's end closed below
    });
    // Until the line has stopped taking bytes, which a hang only passes.
    uint64_t taken = 0;
    for (int i = 0; i < kHangMs / 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const uint64_t now = pair.line->Bytes(0, DelayLine::TWay::ToServer);
        if (now == taken && now > 0)
            break;
        taken = now;
    }
    int serverBuffer = 0;
    socklen_t size = sizeof serverBuffer;
    getsockopt(pair.server.Get(), SOL_SOCKET, SO_RCVBUF, &serverBuffer, &size);
    // The queue, one read of the line's and what the far end's socket holds.
    EXPECT_LE(taken, kQueue + 64 * 1024 + 2 * size_t(serverBuffer));
    EXPECT_GE(taken, kQueue);
    EXPECT_GT(pair.line->Overdue(0), 0u);
    shutdown(pair.client.Get(), SHUT_RDWR);
    writer.join();
}

// Another process cannot use the line, which carries this process's authority.
TEST(DelayLine, RefusesOtherProcesses) {
    Loopback pair({0, 0, 64 * 1024});
    const std::string name = "tamrix-link-test-" + std::to_string(getpid()) + "-line";
    const pid_t child = fork();
    if (child == 0) {
        const UniqueFd fd = ConnectUnix(name);
        char byte = 0;
        pollfd p{fd.Get(), POLLIN, 0};
        // Closed by the line: the end of the stream, before any byte.
        _exit(fd && poll(&p, 1, kHangMs) == 1 && read(fd.Get(), &byte, 1) == 0 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(pair.line->Accepted(), 1u); // the pair's own client only
}

// A line whose far end keeps listening, so that any connection the line takes is joined:
// only the line's own check can turn one away.
struct ListeningFarEnd {
    explicit ListeningFarEnd(size_t mostConnections = DelayLine::kAnyConnections)
        : name("tamrix-link-test-" + std::to_string(getpid())),
          listening(ListenAbstract(name + "-server")) {
        EXPECT_TRUE(listening) << std::strerror(errno);
        line = std::make_unique<DelayLine>(
            ListenAbstract(name + "-line"), [this] { return ConnectUnix(name + "-server"); },
            LineShape{0, 0, 64 * 1024}, mostConnections);
    }
    std::string Line() const { return name + "-line"; }
    std::string name;
    UniqueFd listening;
    std::unique_ptr<DelayLine> line;
};

// Whether the line closed fd's connection: the end of the stream, before any byte.
bool EndedByTheLine(int fd) {
    char byte = 0;
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, kHangMs) == 1 && read(fd, &byte, 1) == 0;
}

// Another process of the same user is still another process: the line carries this
// process's authority, and a child of it gets none, though the far end would take it.
TEST(DelayLine, RefusesAChildProcessWhileTheFarEndListens) {
    ListeningFarEnd far;
    const pid_t child = fork();
    if (child == 0) {
        const UniqueFd fd = ConnectUnix(far.Line());
        _exit(fd && EndedByTheLine(fd.Get()) ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child was let through";
    EXPECT_EQ(far.line->Accepted(), 0u);
}

// A line made for two connections stops listening once both have come: a third is refused
// by the kernel, and never reaches the line.
TEST(DelayLine, StopsListeningOnceItsConnectionsHaveCome) {
    constexpr size_t kMost = 2;
    ListeningFarEnd far(kMost);
    std::vector<UniqueFd> clients;
    for (size_t i = 0; i < kMost; ++i) {
        clients.push_back(ConnectUnix(far.Line()));
        ASSERT_TRUE(clients.back()) << std::strerror(errno);
        pollfd p{far.listening.Get(), POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, kHangMs), 1);
        const UniqueFd server(accept4(far.listening.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        ASSERT_TRUE(server);
        // Joined: a byte from the far end reaches this client.
        const char byte = 'x';
        ASSERT_TRUE(WriteAll(server.Get(), &byte, 1));
        char got = 0;
        ASSERT_TRUE(ReadAll(clients.back().Get(), &got, 1));
        EXPECT_EQ(got, byte);
    }
    EXPECT_EQ(far.line->Accepted(), kMost);
    // The line's thread closes its socket once it has joined the last: until then the
    // kernel may still queue a connection, which the line then never accepts.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kHangMs);
    UniqueFd extra;
    while ((extra = ConnectUnix(far.Line())) && Clock::now() < deadline) {
        extra.Reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(extra) << "still listening";
    EXPECT_EQ(errno, ECONNREFUSED) << std::strerror(errno);
    EXPECT_EQ(far.line->Accepted(), kMost);
}

} // namespace
