#pragma once
// A delay line between clients and a server, on a thread of its own: every byte either
// way is held for the delay, then passes a shared rate cap (when there is one) in order
// of arrival, as on one link of that speed. Each way holds at most queueBytes; past
// that the line stops reading its senders, whose own socket buffers then fill, as a
// full network path does. It accepts only connections from this process, each joined to
// a new connection to the far end; the figures of the first few are kept by the order in
// which they came. Once it has accepted the most connections it was made for, it stops
// listening: later ones are refused by the kernel, and cannot load the line's thread.
// Ends its thread and closes every socket in its destructor.
#include "links/unix_socket.h"
#include "observers/watch_thread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

struct LineShape {
    int64_t delayNs = 0;      // each way
    double bitsPerSecond = 0; // 0: no cap
    size_t queueBytes = 0;    // each way, the line's and the undelivered bytes
};

class DelayLine {
public:
    // Connects to the far end, on the line's thread; an invalid fd when it cannot.
    using Upstream = std::function<UniqueFd()>;
    static constexpr size_t kAnyConnections = SIZE_MAX;
    DelayLine(UniqueFd listening, Upstream upstream, LineShape shape,
              size_t mostConnections = kAnyConnections);
    ~DelayLine();
    DelayLine(const DelayLine&) = delete;
    DelayLine& operator=(const DelayLine&) = delete;

    enum class TWay { ToServer, FromServer };
    // Figures of the connection accepted index-th (0 the first) while index < kTracked;
    // 0 before it came.
    static constexpr size_t kTracked = 4;
    // Bytes taken in from the sender, that way.
    uint64_t Bytes(size_t connection, TWay way) const;
    // X replies in what the server sent (see XReplyCount).
    uint64_t Replies(size_t connection) const;
    // The connection's bytes towards the server that are past their due time and not yet
    // delivered: held by the cap, or by a server that does not read.
    uint64_t Overdue(size_t connection) const;
    size_t Accepted() const { return m_accepted.load(); }

private:
    struct State;
    void Relay() noexcept;

    std::unique_ptr<State> m_state;
    mutable std::mutex m_lock; // over m_state's queues
    std::atomic<uint64_t> m_bytes[kTracked][2] = {};
    std::atomic<uint64_t> m_replies[kTracked] = {};
    std::atomic<size_t> m_accepted{0};
    WatchThread m_watch; // last: it stops the thread before the rest goes
};
