/*
 * Runs DelayLine's relay loop on the watch thread. Each pass, under m_lock, moves chunks whose
 * delay and cap have passed into their connection's out, drops closed connections and builds a
 * poll set. It then waits without the lock, and on waking accepts connections and, for each polled
 * end, writes the pending out bytes and reads new bytes into timed chunks. Per way, held counts
 * the bytes in the line and the unwritten out bytes, and gates reading. The first kTracked
 * connections' counters are atomics that other threads read without the lock.
 */
#include "links/delay_line.h"

#include "links/x_reply_count.h"

#include <cerrno>
#include <cmath>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <list>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// What one read takes, and the most a capped line sends as one piece: a network's frame,
// so that the cap delays each piece by its own length, not a large read's.
constexpr size_t kReadBytes = 64 * 1024, kSegmentBytes = 1500;
constexpr size_t kWays = 2;
constexpr double kNsPerS = 1e9;

int64_t Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

size_t Way(DelayLine::TWay way) {
    return way == DelayLine::TWay::ToServer ? 0 : 1;
}

} // namespace

struct DelayLine::State {
    struct Chunk {
        int64_t due; // monotonic ns: when the delay has passed
        size_t connection;
        std::string bytes;
    };
    struct Connection {
        size_t index;
        UniqueFd end[kWays];    // [0] the client's, [1] the server's: the senders of each way
        std::string out[kWays]; // delivered by the line, still to be written, each way
        size_t written[kWays] = {};
        XReplyCount replies;
        bool orderKnown = false;
        // When open is false, Find returns null for the connection until it is erased, and after
        // that too, so any chunk still naming it is dropped.
        bool open = true;
    };
    struct Line {
        std::deque<Chunk> chunks;
        size_t held = 0;    // bytes in chunks and in the connections' out
        int64_t freeAt = 0; // when the cap has sent what went before
    };

    UniqueFd listening;
    Upstream upstream;
    LineShape shape;
    size_t mostConnections = DelayLine::kAnyConnections;
    Line line[kWays];
    std::list<Connection> connections;

    // When the head chunk of a way may leave.
    int64_t LeavesAt(const Line& l, const Chunk& c) const {
        if (shape.bitsPerSecond <= 0)
            return c.due;
        // A chunk starts at the later of its due time and freeAt, then takes its own length at the
        // cap: 1500 bytes at 12 Mbit/s add 1 ms.
        return std::max(c.due, l.freeAt) +
               int64_t(std::ceil(double(c.bytes.size()) * 8 * kNsPerS / shape.bitsPerSecond));
    }
    Connection* Find(size_t index) {
        for (Connection& c : connections)
            if (c.index == index)
                return c.open ? &c : nullptr;
        return nullptr;
    }
};

DelayLine::DelayLine(UniqueFd listening, Upstream upstream, LineShape shape, size_t mostConnections)
    : m_state(std::make_unique<State>()) {
    m_state->listening = std::move(listening);
    m_state->upstream = std::move(upstream);
    m_state->shape = shape;
    m_state->mostConnections = mostConnections;
    // Started only after the state is filled in, since Relay reads it at once.
    m_watch.Start("delay line", [this] { Relay(); });
}

DelayLine::~DelayLine() = default;

uint64_t DelayLine::Bytes(size_t connection, TWay way) const {
    return connection < kTracked ? m_bytes[connection][Way(way)].load() : 0;
}

uint64_t DelayLine::Replies(size_t connection) const {
    return connection < kTracked ? m_replies[connection].load() : 0;
}

// Counts way 0, towards the server, only: chunks still in the line past their due time, and the
// unwritten rest of the connection's out[0].
uint64_t DelayLine::Overdue(size_t connection) const {
    std::lock_guard lock(m_lock);
    const int64_t now = Now();
    uint64_t overdue = 0;
    for (const State::Chunk& c : m_state->line[0].chunks)
        if (c.connection == connection && c.due <= now)
            overdue += c.bytes.size();
    for (const State::Connection& c : m_state->connections)
        if (c.index == connection && c.open)
            overdue += c.out[0].size() - c.written[0];
    return overdue;
}

void DelayLine::Relay() noexcept {
    State& s = *m_state;
    std::vector<pollfd> polled;
    std::string buffer(kReadBytes, '\0');
    char* const data = buffer.data();
    // Closing gives the connection's unwritten out bytes back from each way's held and resets both
    // ends; the entry is erased on the next pass.
    const auto close = [&](State::Connection& c) {
        c.open = false;
        for (size_t way = 0; way < kWays; ++way) {
            s.line[way].held -= c.out[way].size() - c.written[way];
            c.end[way].Reset();
        }
    };
    while (true) {
        std::unique_lock lock(m_lock);
        const int64_t now = Now();
        // What has passed the delay and the cap goes to its connection's out.
        int64_t next = -1;
        for (size_t way = 0; way < kWays; ++way) {
            State::Line& l = s.line[way];
            // Each way leaves in arrival order: a head chunk not yet due stops that way, holding
            // back later chunks of every connection, as on one shared link.
            while (!l.chunks.empty()) {
                State::Chunk& c = l.chunks.front();
                State::Connection* to = s.Find(c.connection);
                if (!to) {
                    // Its connection has closed: the bytes are dropped and taken off held.
                    l.held -= c.bytes.size();
                    l.chunks.pop_front();
                    continue;
                }
                const int64_t leaves = s.LeavesAt(l, c);
                if (leaves > now) {
                    next = next < 0 ? leaves : std::min(next, leaves);
                    break;
                }
                // The cap is busy until this chunk has gone, so the next chunk starts no earlier.
                l.freeAt = leaves;
                to->out[way] += c.bytes; // held moves from the line to the out
                l.chunks.pop_front();
            }
        }
        for (auto c = s.connections.begin(); c != s.connections.end();)
            c = c->open ? std::next(c) : s.connections.erase(c);

        polled.clear();
        // Slot 0 is the wake, slot 1 the listening socket, then two slots per connection in list
        // order; after the poll, slot 2 + k*2 + way is read against the same list.
        polled.push_back({m_watch.WakeFd(), POLLIN, 0});
        polled.push_back({s.listening.Get(), POLLIN, 0});
        for (State::Connection& c : s.connections)
            for (size_t way = 0; way < kWays; ++way) {
                // end[way] sends that way and receives the other.
                const size_t other = 1 - way;
                short events = 0;
                // A way at queueBytes is not read from; held can still pass it by what one pass
                // reads, up to kReadBytes for each end.
                if (s.line[way].held < s.shape.queueBytes)
                    events |= POLLIN;
                // POLLOUT is asked for only while the other way's out has unwritten bytes, so an
                // idle writable socket does not wake the loop.
                if (c.out[other].size() > c.written[other])
                    events |= POLLOUT;
                polled.push_back({c.end[way].Get(), events, 0});
            }
        lock.unlock();

        timespec wait{};
        timespec* timeout = nullptr;
        if (next >= 0) {
            const int64_t ns = std::max<int64_t>(0, next - now);
            wait = {time_t(ns / 1000000000), long(ns % 1000000000)};
            timeout = &wait;
        }
        // A signal just starts another pass; any other poll failure ends the thread.
        if (ppoll(polled.data(), nfds_t(polled.size()), timeout, nullptr) < 0 && errno != EINTR)
            return;
        if (polled[0].revents)
            return;

        lock.lock();
        const int64_t arrived = Now();
        const size_t polledConnections = s.connections.size(); // before those accepted now
        if (polled[1].revents & POLLIN) {
            // Accepts until none is waiting, since the socket is non-blocking, or until the socket
            // is reset because enough connections have come.
            while (s.listening) {
                UniqueFd client(
                    accept4(s.listening.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
                if (!client)
                    break;
                ucred peer{};
                socklen_t size = sizeof peer;
                // Only this process's own connections: the line carries its authority.
                if (getsockopt(client.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
                    peer.pid != getpid())
                    continue;
                UniqueFd server = s.upstream();
                if (!server)
                    continue;
                // The server end is made non-blocking, as accept4 made the client's, so neither
                // send nor read can stall the loop.
                fcntl(server.Get(), F_SETFL, fcntl(server.Get(), F_GETFL) | O_NONBLOCK);
                State::Connection& c = s.connections.emplace_back();
                // Indexes follow the order of acceptance; only the first kTracked have figures.
                c.index = m_accepted.fetch_add(1);
                c.end[0] = std::move(client);
                c.end[1] = std::move(server);
                if (m_accepted.load() >= s.mostConnections)
                    s.listening.Reset(); // all it was made for have come
            }
        }
        auto c = s.connections.begin();
        // Covers only the connections in the poll set: new ones were appended after them and are
        // polled on the next pass.
        for (size_t k = 0; k < polledConnections; ++k, ++c) {
            for (size_t way = 0; way < kWays && c->open; ++way) {
                const short events = polled[2 + k * kWays + way].revents;
                const int fd = c->end[way].Get();
                const size_t other = 1 - way;
                // Sends the other way's delivered bytes out of this end; after a short send, the
                // rest waits for the next POLLOUT.
                if ((events & POLLOUT) && c->open) {
                    const ssize_t n = send(fd, c->out[other].data() + c->written[other],
                                           c->out[other].size() - c->written[other], MSG_NOSIGNAL);
                    if (n > 0) {
                        c->written[other] += size_t(n);
                        s.line[other].held -= size_t(n);
                        if (c->written[other] == c->out[other].size()) {
                            c->out[other].clear();
                            c->written[other] = 0;
                        }
                    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                        close(*c);
                    }
                }
                if ((events & (POLLIN | POLLHUP | POLLERR)) && c->open) {
                    const ssize_t n = read(fd, data, kReadBytes);
                    // End of file or a hard error on either end closes the whole connection; the
                    // next way's loop then stops on open.
                    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                        close(*c); // either end gone: the other sees its end at once
                        continue;
                    }
                    if (n < 0)
                        continue;
                    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
                    if (c->index < kTracked)
                        m_bytes[c->index][way] += uint64_t(n);
                    if (way == 0 && !c->orderKnown) {
                        // The client's first byte is given to replies as its byte order, once.
                        c->replies.SetClientByteOrder(data[0]);
                        c->orderKnown = true;
                    }
                    if (way == 1) {
                        // Only the server's bytes feed the reply count, and its running total is
                        // published for tracked connections.
                        c->replies.Feed(bytes, size_t(n));
                        if (c->index < kTracked)
                            m_replies[c->index] = c->replies.Replies();
                    }
                    State::Line& l = s.line[way];
                    // With a cap, a read is cut into 1500-byte chunks, each timed by its own
                    // length: 4000 bytes give 1500, 1500 and 1000. Without a cap, the read stays
                    // whole.
                    const size_t piece = s.shape.bitsPerSecond > 0 ? kSegmentBytes : size_t(n);
                    for (size_t from = 0; from < size_t(n); from += piece)
                        l.chunks.push_back(
                            {arrived + s.shape.delayNs, c->index,
                             std::string(data + from, std::min(piece, size_t(n) - from))});
                    l.held += size_t(n);
                }
            }
        }
    }
}
