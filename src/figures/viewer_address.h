#pragma once
// The address of the VNC server the sweep's own viewer connects to (--viewer), as
// vnc://HOST:PORT. Only the loopback is allowed: localhost, 127.0.0.0/8 or ::1 (written
// [::1]). No display, no toolkit.
#include <optional>
#include <string>

struct ViewerAddress {
    std::string host; // numeric: localhost is given as 127.0.0.1
    int port = 0;     // 1 to 65535
    bool operator==(const ViewerAddress&) const = default;
};

// Nothing when text is not such an address.
std::optional<ViewerAddress> ParseViewerAddress(const std::string& text);
