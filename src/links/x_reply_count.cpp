/*
 * Walks the server's byte stream one message at a time. It gathers each message's first 8 bytes,
 * over as many Feed calls as they take, works out the whole length from them, and skips the rest.
 * It counts those whose first byte marks a reply. The first message is the set-up answer, whose
 * length is read another way.
 */
#include "links/x_reply_count.h"

#include <algorithm>

namespace {

constexpr unsigned char kReply = 1, kGenericEvent = 35;
constexpr uint64_t kMessage = 32, kUnit = 4; // bytes; lengths count 4-byte units

} // namespace

void XReplyCount::Feed(const unsigned char* data, size_t size) {
    while (size > 0) {
        if (m_skip > 0) {
            const size_t n = size_t(std::min<uint64_t>(m_skip, size));
            m_skip -= n;
            data += n;
            size -= n;
            continue;
        }
        const size_t n = std::min(size, kHeader - m_headerBytes);
        std::copy(data, data + n, m_header + m_headerBytes);
        m_headerBytes += n;
        data += n;
        size -= n;
        // A split header waits in m_header for the next piece.
        if (m_headerBytes < kHeader)
            return;
        m_headerBytes = 0;
        const auto word16 = [&](size_t at) {
            return m_bigEndian ? uint64_t(m_header[at]) << 8 | m_header[at + 1]
                               : uint64_t(m_header[at + 1]) << 8 | m_header[at];
        };
        const auto word32 = [&](size_t at) {
            return m_bigEndian ? word16(at) << 16 | word16(at + 2)
                               : word16(at + 2) << 16 | word16(at);
        };
        uint64_t length = kMessage;
        if (!m_setUpDone) {
            // The set-up answer: 8 bytes, then as many units as bytes 6-7 say.
            m_setUpDone = true;
            // If bytes 6-7 say 2, the answer is 8 + 8 = 16 bytes, and 8 are skipped.
            length = kHeader + kUnit * word16(6);
        } else {
            const unsigned char type = m_header[0] & 0x7f; // without the sent-event bit
            if (m_header[0] == kReply || type == kGenericEvent)
                length += kUnit * word32(4);
            if (m_header[0] == kReply)
                ++m_replies;
        }
        // Every length is at least 8, so this never goes below zero.
        m_skip = length - kHeader;
    }
}
