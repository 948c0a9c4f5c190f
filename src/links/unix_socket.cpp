/*
 * Builds AF_UNIX stream sockets: a listener bound to an abstract name, and a client that tries the
 * abstract name first and then a file of that name. Both go through AddressOf, which fills the
 * sockaddr_un and gives its length. Each failure returns an empty UniqueFd with errno set.
 */
#include "links/unix_socket.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kBacklog = 8;

// The address of name; abstract ones start with a NUL. Its length, or 0 when too long.
socklen_t AddressOf(const std::string& name, bool abstract, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // An abstract address keeps sun_path[0] as NUL and puts the name after it.
    const size_t offset = abstract ? 1 : 0;
    // The name plus its offset must be shorter than sun_path, so a file path always has room for
    // its NUL.
    if (name.size() + offset >= sizeof address.sun_path)
        return 0;
    std::memcpy(address.sun_path + offset, name.data(), name.size());
    // For "x", an abstract name counts 1 + 1 bytes after sun_path's offset and has no terminator;
    // a file path counts its byte and its NUL.
    return socklen_t(offsetof(sockaddr_un, sun_path) + offset + name.size() + (abstract ? 0 : 1));
}

UniqueFd Connect(const std::string& name, bool abstract) {
    sockaddr_un address;
    const socklen_t length = AddressOf(name, abstract, address);
    if (length == 0) {
        // AddressOf sets no errno, so the caller's reason is set here.
        errno = ENAMETOOLONG;
        return {};
    }
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd)
        return {};
    if (connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), length) != 0)
        return {};
    return fd;
}

} // namespace

UniqueFd ListenAbstract(const std::string& name) {
    sockaddr_un address;
    const socklen_t length = AddressOf(name, true, address);
    if (length == 0) {
        errno = ENAMETOOLONG;
        return {};
    }
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd || bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        listen(fd.Get(), kBacklog) != 0)
        return {};
    return fd;
}

UniqueFd ConnectUnix(const std::string& name) {
    if (UniqueFd fd = Connect(name, true))
        return fd;
    // When no such file exists, the abstract attempt's error is the one the caller sees, not
    // ENOENT.
    const int abstractError = errno;
    UniqueFd fd = Connect(name, false);
    if (!fd && errno == ENOENT)
        errno = abstractError;
    return fd;
}
