#include "figures/viewer_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

const std::string kScheme = "vnc://";
constexpr long kHighestPort = 65535;
constexpr int kPortDigits = 5;

std::optional<int> Port(const std::string& text) {
    // At most five digits before stol, so it takes no sign or spaces and cannot overflow a long;
    // the range is checked next.
    if (text.empty() || text.size() > kPortDigits ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const long port = std::stol(text);
    if (port < 1 || port > kHighestPort)
        return std::nullopt;
    return int(port);
}

// The loopback host as a numeric address, or nothing. Names other than localhost are
// refused rather than resolved: what they resolve to is not the sweep's to trust.
std::optional<std::string> LoopbackHost(const std::string& host) {
    if (host == "localhost")
        return "127.0.0.1";
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127)
        return host;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6))
        return host;
    return std::nullopt;
}

} // namespace

std::optional<ViewerAddress> ParseViewerAddress(const std::string& text) {
    if (text.rfind(kScheme, 0) != 0)
        return std::nullopt;
    const std::string rest = text.substr(kScheme.size());
    std::string host, port;
    if (!rest.empty() && rest[0] == '[') { // [::1]:PORT
        const size_t close = rest.find(']');
        // A colon must follow the closing bracket at once; "[::1]" alone is refused here, and
        // "[::1]:" is refused by Port for its empty port.
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
            return std::nullopt;
        host = rest.substr(1, close - 1);
        if (host.find(':') == std::string::npos) // brackets hold an IPv6 address only
            return std::nullopt;
        port = rest.substr(close + 2);
    } else {
        const size_t colon = rest.find(':');
        // Exactly one colon, so an unbracketed IPv6 address such as ::1 is refused.
        if (colon == std::string::npos || rest.find(':', colon + 1) != std::string::npos)
            return std::nullopt;
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    const auto loopback = LoopbackHost(host);
    const auto number = Port(port);
    if (!loopback || !number)
        return std::nullopt;
    return ViewerAddress{*loopback, *number};
}
