#include "links/x_link.h"

#include "observers/process_cpu.h"

#include <X11/Xauth.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/random.h>
#include <unistd.h>

namespace {

// The line's display numbers, far above those servers usually take.
constexpr int kFirstLinkDisplay = 200, kLinkDisplays = 100;
// Where all of those are taken (any local user can hold them), numbers drawn at random
// from a range far too wide to hold beforehand.
constexpr uint32_t kFirstDrawnDisplay = 1000000, kDrawnDisplays = 1000000000;
constexpr int kDraws = 16;
const char* const kSocketFolder = "/tmp/.X11-unix/X";
const char* const kCookie = "MIT-MAGIC-COOKIE-1";

struct LocalDisplay {
    std::string number, screen; // screen with its point, or empty
};

// ":N", ":N.S", "unix:N" or "unix:N.S"; nothing else reaches the server on a local socket.
std::optional<LocalDisplay> ParseLocal(const std::string& name) {
    const size_t colon = name.rfind(':');
    if (colon == std::string::npos || (colon != 0 && name.substr(0, colon) != "unix"))
        return std::nullopt;
    const std::string rest = name.substr(colon + 1);
    const size_t point = rest.find('.');
    LocalDisplay d{rest.substr(0, point), point == std::string::npos ? "" : rest.substr(point)};
    const auto digits = [](const std::string& s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digits(d.number) || (!d.screen.empty() && !digits(d.screen.substr(1))))
        return std::nullopt;
    return d;
}

std::string SocketOf(const std::string& number) {
    return kSocketFolder + number;
}

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Listens as display number, unless a server or another program has it.
UniqueFd ListenAs(const std::string& number) {
    if (Exists("/tmp/.X" + number + "-lock") || Exists(SocketOf(number)))
        return {};
    UniqueFd listening = ListenAbstract(SocketOf(number));
    if (!listening && errno != EADDRINUSE)
        throw LinkError(std::string("--link: cannot listen on a unix socket: ") +
                        std::strerror(errno));
    return listening;
}

std::string DrawnDisplay() {
    uint32_t value = 0;
    if (getrandom(&value, sizeof value, 0) != ssize_t(sizeof value))
        throw LinkError(std::string("--link: no random number for the link's display: ") +
                        std::strerror(errno));
    return std::to_string(kFirstDrawnDisplay + value % kDrawnDisplays);
}

// The server's cookie as Xlib would find it for a local connection: name and data.
std::pair<std::string, std::string> CookieOf(const std::string& number) {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    char* names[] = {const_cast<char*>(kCookie)};
    int lengths[] = {int(std::strlen(kCookie))};
    Xauth* auth =
        XauGetBestAuthByAddr(FamilyLocal, (unsigned short)std::strlen(host), host,
                             (unsigned short)number.size(), number.c_str(), 1, names, lengths);
    if (!auth)
        return {};
    std::pair<std::string, std::string> cookie{std::string(auth->name, auth->name_length),
                                               std::string(auth->data, auth->data_length)};
    XauDisposeAuth(auth);
    return cookie;
}

} // namespace

XLink::XLink(const std::string& serverDisplay, const LinkSettings& settings) {
    const char* fromEnvironment = std::getenv("DISPLAY");
    m_serverDisplay =
        !serverDisplay.empty() ? serverDisplay : (fromEnvironment ? fromEnvironment : "");
    const auto server = ParseLocal(m_serverDisplay);
    if (!server)
        throw LinkError("--link needs a display on this machine's unix socket (:N), not \"" +
                        m_serverDisplay + "\"");
    const std::string serverSocket = SocketOf(server->number);
    // Kept open until the probe is connected: a server whose last client leaves resets,
    // and would close the probe's connection while it is being made.
    const UniqueFd direct = ConnectUnix(serverSocket);
    if (!direct)
        throw LinkError("--link: cannot reach the X display \"" + m_serverDisplay +
                        "\": " + std::strerror(errno));
    m_serverProcess = PeerProcess(direct.Get());

    UniqueFd listening;
    std::string number;
    for (int n = kFirstLinkDisplay; n < kFirstLinkDisplay + kLinkDisplays && !listening; ++n)
        listening = ListenAs(number = std::to_string(n));
    for (int draw = 0; draw < kDraws && !listening; ++draw)
        listening = ListenAs(number = DrawnDisplay());
    if (!listening)
        throw LinkError("--link: no display number is free for the link (:" +
                        std::to_string(kFirstLinkDisplay) + " to :" +
                        std::to_string(kFirstLinkDisplay + kLinkDisplays - 1) +
                        " are all taken, and " + std::to_string(kDraws) +
                        " drawn at random above :" + std::to_string(kFirstDrawnDisplay) +
                        " too)");
    m_display = ":" + number + server->screen;

    const auto [authName, authData] = CookieOf(server->number);
    if (!authName.empty())
        XSetAuthorization(const_cast<char*>(authName.data()), int(authName.size()),
                          const_cast<char*>(authData.data()), int(authData.size()));
    const LineShape shape{int64_t(std::llround(settings.delayMs * 1e6)),
                          settings.mbit ? *settings.mbit * 1e6 : 0, kLinkQueueBytes};
    m_line = std::make_unique<DelayLine>(
        std::move(listening), [serverSocket] { return ConnectUnix(serverSocket); }, shape,
        kConnections);
    try {
        m_probe = std::make_unique<RoundTripProbe>(m_display, authName, authData);
    } catch (const std::exception&) {
        throw LinkError("--link: the X display \"" + m_serverDisplay +
                        "\" refused the connection through the link");
    }
}
