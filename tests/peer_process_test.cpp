// The process at the other end of a local socket is the one that holds the other end,
// also when another process listened on the address (as weston does for Xwayland); a
// socket with no local peer has none.
#include "observers/peer_socket.h"
#include "observers/process_cpu.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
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

} // namespace
