#pragma once
// A cell's figures over a link, read from the delay line, its round-trip probe and the
// window's own socket: at the measured stretch's start, then at its end. Also what the
// driver waits on between cells: the backlog, the window's bytes that have not passed
// the line yet beyond its delay.
#include "figures/link_settings.h"
#include "links/x_link.h"

#include <cstdint>

class LinkMeter {
public:
    // windowSocket: the window's end of its X connection, which goes through the link.
    LinkMeter(const XLink& link, int windowSocket) : m_link(link), m_socket(windowSocket) {}

    // Bytes the window has written that the line has not taken (SIOCOUTQ of its socket),
    // and those of the window's that the line holds past their due time.
    int64_t Backlog() const;
    void Start();
    LinkCell Finish(int32_t frames, bool drained) const;
    const std::string& ServerDisplay() const { return m_link.ServerDisplay(); }

private:
    const XLink& m_link;
    int m_socket;
    struct Mark {
        int64_t at = 0;
        uint64_t toServer = 0, fromServer = 0, replies = 0;
    };
    Mark Now() const;
    Mark m_start;
};
