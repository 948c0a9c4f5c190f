/*
 * Finds the process holding the far end of a connected local socket: the kernel's socket
 * diagnostics, asked over netlink with the socket's own inode, give the peer's inode, and the
 * /proc/<pid>/fd links are then searched for it, first those of the peer-credential process and
 * its children, then every process. Any failing step gives nothing.
 */
#include "observers/peer_socket.h"

#include "platform/unique_fd.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The inode of the socket at the other end of the local socket with this inode.
std::optional<ino_t> PeerInode(ino_t inode) {
    UniqueFd link(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (link.Get() < 0)
        return std::nullopt;
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST;
    ask.request.sdiag_family = AF_UNIX;
    // All state bits are set, so the socket matches whatever state it is in; only the one inode is
    // asked for.
    ask.request.udiag_states = ~0U;
    ask.request.udiag_ino = static_cast<__u32>(inode);
    ask.request.udiag_show = UDIAG_SHOW_PEER;
    ask.request.udiag_cookie[0] = ask.request.udiag_cookie[1] = ~0U; // any socket
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(link.Get(), &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) != ssize_t(sizeof ask))
        return std::nullopt;
    // Only this one reply is read, and only its first message is looked at: a single inode asks
    // for a single socket.
    alignas(nlmsghdr) char answer[8192];
    const ssize_t size = recv(link.Get(), answer, sizeof answer, 0);
    if (size <= 0)
        return std::nullopt;
    const auto* header = reinterpret_cast<const nlmsghdr*>(answer);
    if (!NLMSG_OK(header, size_t(size)) || header->nlmsg_type != SOCK_DIAG_BY_FAMILY)
        return std::nullopt;
    const auto* message = static_cast<const unix_diag_msg*>(NLMSG_DATA(header));
    // The bytes of attributes after the fixed unix_diag_msg in this message; RTA_OK ends the walk
    // once fewer than an attribute header's worth are left.
    int left = int(header->nlmsg_len) - int(NLMSG_LENGTH(sizeof *message));
    for (auto* attribute = reinterpret_cast<const rtattr*>(message + 1); RTA_OK(attribute, left);
         attribute = RTA_NEXT(attribute, left))
        if (attribute->rta_type == UNIX_DIAG_PEER && RTA_PAYLOAD(attribute) >= sizeof(__u32)) {
            __u32 peer = 0;
            std::memcpy(&peer, RTA_DATA(attribute), sizeof peer);
            // A peer inode of 0 means the socket has no other end.
            return peer ? std::optional<ino_t>(peer) : std::nullopt;
        }
    return std::nullopt;
}

// Whether any of the process's fd links reads exactly as target. An fd that vanishes or cannot be
// read gives an empty path and no match, and an unreadable fd directory gives false.
bool HoldsSocket(const std::filesystem::path& process, const std::string& target) {
    std::error_code error;
    for (std::filesystem::directory_iterator fd(process / "fd", error), end; !error && fd != end;
         fd.increment(error)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(fd->path(), unreadable).native() == target)
            return true;
    }
    return false;
}

// The process that listened, and its children, are where the peer socket usually is:
// looked at first, before every process.
std::vector<pid_t> LikelyHolders(int socket) {
    ucred listener{};
    socklen_t size = sizeof listener;
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &listener, &size) != 0 || listener.pid <= 0)
        return {};
    std::vector<pid_t> likely{listener.pid};
    const std::string pid = std::to_string(listener.pid);
    // This file lists the pids of the listener's main thread's children, separated by spaces;
    // reading stops at its end or at the first non-number.
    std::ifstream children("/proc/" + pid + "/task/" + pid + "/children");
    for (pid_t child = 0; children >> child;)
        likely.push_back(child);
    return likely;
}

} // namespace

std::optional<pid_t> PeerSocketHolder(int socket) {
    struct stat own {};
    if (fstat(socket, &own) != 0 || !S_ISSOCK(own.st_mode))
        return std::nullopt;
    const auto peer = PeerInode(own.st_ino);
    if (!peer)
        return std::nullopt;
    // The form a socket's fd link takes, such as socket:[12345] for peer inode 12345.
    const std::string target = "socket:[" + std::to_string(*peer) + "]";
    const std::filesystem::path proc("/proc");
    for (pid_t likely : LikelyHolders(socket))
        if (HoldsSocket(proc / std::to_string(likely), target))
            return likely;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(proc, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename();
        // Only all-digit names are processes; entries such as self and sys are skipped.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (HoldsSocket(entry->path(), target))
            return pid_t(std::stol(name));
    }
    return std::nullopt;
}
