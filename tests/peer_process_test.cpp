// The process at the other end of a local socket is the one that holds the other end,
// also when another process listened on the address (as weston does for Xwayland); a
// socket with no local peer has none.
#include "observers/peer_socket.h"
#include "observers/process_cpu.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An abstract address of this test's own: nothing is left in the file system.
sockaddr_un TestAddress() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "tamrix-peer-test-" + std::to_string(getpid());
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    return address;
}

// The listening socket is made here; a child accepts on it and keeps the connection
// until it is told to end, through its pipe.
struct Acceptor {
    pid_t pid = -1;
    int client = -1;
    int release = -1;
};

Acceptor ConnectThroughChild() {
    const sockaddr_un address = TestAddress();
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(listening, 1), 0);
    int ready[2], release[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(release), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        close(release[1]);
        const int accepted = accept(listening, nullptr, nullptr);
        char byte = accepted >= 0 ? 1 : 0;
        (void)!write(ready[1], &byte, 1);
        (void)!read(release[0], &byte, 1); // until the test closes its end
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    Acceptor a{child, socket(AF_UNIX, SOCK_STREAM, 0), release[1]};
    EXPECT_EQ(connect(a.client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    char accepted = 0;
    EXPECT_EQ(read(ready[0], &accepted, 1), 1);
    EXPECT_EQ(accepted, 1);
    close(ready[0]);
    close(listening);
    return a;
}

void End(Acceptor& a) {
    close(a.release);
    close(a.client);
    int status = 0;
    waitpid(a.pid, &status, 0);
}

TEST(PeerProcess, IsTheProcessThatAcceptedNotTheOneThatListened) {
    Acceptor a = ConnectThroughChild();
    ucred listened{};
    socklen_t size = sizeof listened;
    ASSERT_EQ(getsockopt(a.client, SOL_SOCKET, SO_PEERCRED, &listened, &size), 0);
    ASSERT_EQ(listened.pid, getpid()) << "the peer credentials name the listener";
    EXPECT_EQ(PeerSocketHolder(a.client), a.pid);
    EXPECT_EQ(PeerProcess(a.client), a.pid);
    End(a);
}

TEST(PeerProcess, OfASocketPairIsThisProcess) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_EQ(PeerSocketHolder(pair[0]), getpid());
    close(pair[0]);
    close(pair[1]);
}

TEST(PeerProcess, NoneWithoutALocalPeer) {
    const int unconnected = socket(AF_UNIX, SOCK_STREAM, 0);
    EXPECT_EQ(PeerSocketHolder(unconnected), std::nullopt);
    close(unconnected);
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    EXPECT_EQ(PeerSocketHolder(pipes[0]), std::nullopt) << "not a socket";
    close(pipes[0]);
    close(pipes[1]);
}

// The kernel keeps 15 bytes of a process's name: a name cut inside a character loses that
// character's first bytes, never becomes a byte that is not text.
TEST(ProcessName, ACutNameEndsWithAWholeCharacter) {
    const struct {
        std::string given, read;
    } cases[] = {
        {"picom", "picom"},
        // 20 bytes: the kernel keeps 14 bytes of 7 letters and the first byte of the eighth.
        {"\u043A\u043E\u043C\u043F\u043E\u0437\u0438\u0442\u043E\u0440",
         "\u043A\u043E\u043C\u043F\u043E\u0437\u0438"},
        // 15 bytes that end with a whole three-byte character.
        {"twelve bytes\u20AC", "twelve bytes\u20AC"},
        // Two bytes of a three-byte character kept.
        {"thirteen byte\u20AC", "thirteen byte"},
    };
    char own[32] = {};
    ASSERT_EQ(prctl(PR_GET_NAME, own), 0);
    for (const auto& c : cases) {
        ASSERT_EQ(prctl(PR_SET_NAME, c.given.c_str()), 0);
        EXPECT_EQ(ProcessName(getpid()), c.read) << c.given;
    }
    prctl(PR_SET_NAME, own);
}

} // namespace
