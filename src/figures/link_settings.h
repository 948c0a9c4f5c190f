#pragma once
// The settings of a link given with --link=DELAY_MS[,MBIT], and the figures measured over
// it per cell. No display, no sockets.
#include <cstdint>
#include <optional>
#include <string>

struct LinkSettings {
    double delayMs = 0;         // added to each direction
    std::optional<double> mbit; // the rate cap in Mbit/s; none: uncapped
    bool operator==(const LinkSettings&) const = default;
};

// As people read it: "direct", "10 ms each way", "10 ms each way, 10 Mbit/s".
std::string LinkText(const std::optional<LinkSettings>& link);

// Raises std::invalid_argument with a one-line reason when text is not DELAY_MS[,MBIT].
LinkSettings ParseLinkSettings(const std::string& text);

struct LinkCell {
    std::optional<double> roundTripMedianMs, roundTripP99Ms; // on the probe's connection
    std::optional<double> bytesPerFrameToServer, bytesPerFrameFromServer; // none without frames
    double waitsPerS = 0;     // replies the server sent to the window's connection
    int64_t backlogBytes = 0; // the window's bytes not yet past the link, at the cell's end
    bool drained = true;      // the backlog before the cell was gone within the bound
};
