#pragma once
// Counts the replies in the byte stream an X server sends one client: the connection's
// set-up answer first, then errors and events (32 bytes each, a generic event longer) and
// replies (32 bytes and their extra length). Fed in pieces of any size, as they come off
// the socket. No display, no X headers.
#include <cstddef>
#include <cstdint>

class XReplyCount {
public:
    // The client's byte order, from the first byte it sent ('l' or 'B').
    void SetClientByteOrder(char order) { m_bigEndian = order == 'B'; }
    void Feed(const unsigned char* data, size_t size);
    uint64_t Replies() const { return m_replies; }

private:
    static constexpr size_t kHeader = 8; // enough to know any message's length
    bool m_bigEndian = false;
    bool m_setUpDone = false;
    unsigned char m_header[kHeader] = {};
    size_t m_headerBytes = 0;
    uint64_t m_skip = 0; // bytes of the current message still to pass
    uint64_t m_replies = 0;
};
