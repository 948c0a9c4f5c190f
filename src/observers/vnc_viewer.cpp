/*
 * Runs a view-only libvncclient client against a numeric address on a WatchThread. The constructor
 * starts the thread, which connects and does the handshake in Connect and reports the result
 * through Tell. Meanwhile the constructor waits on m_outcomeTold until the deadline, and shuts the
 * socket down if the deadline passes. Once connected, Watch hands server messages to
 * HandleRFBServerMessage, which calls back through Client's static trampolines: MallocFrameBuffer
 * sizes the picture, GotFrameBufferUpdate marks whether a rectangle hit the paint box, and
 * FinishedFrameBufferUpdate reads both markers into the ring. The viewer thread is the ring's only
 * writer and publishes each entry with a release store of m_count, which readers load with
 * acquire.
 */
#include "observers/vnc_viewer.h"

#include "figures/frame_marker.h"
#include "platform/sysutils.h"

#include <rfb/rfbclient.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Seconds a message begun gets to arrive whole, once connected.
constexpr unsigned kReadSeconds = 10;
// Used to round poll's timeout in ConnectBy up to whole milliseconds.
constexpr int64_t kNanosecondsPerMs = 1000000;
// Lossless encodings only: a marker's blocks must arrive as drawn.
const char* const kEncodings = "tight zrle copyrect hextile raw";
// These are given to rfbGetClient. MallocFrameBuffer refuses any format whose bitsPerPixel is not
// kBytesPerPixel × 8 = 32, because frameBuffer holds one uint32_t per pixel.
constexpr int kBitsPerSample = 8, kSamplesPerPixel = 3, kBytesPerPixel = 4;
constexpr uint32_t kRgb = 0xFFFFFF;
// Only its address is used, as the key under which Connect stores the viewer and Client::Of finds
// it; its value is never read.
char g_tag; // the key of the viewer in libvncclient's client data

// libvncclient's messages: its log is silenced, its errors kept (the last one, for the
// thread that met it) to go into our own error.
thread_local char t_lastError[256];
void Silent(const char*, ...) {}
// Formats into the thread-local buffer, cut to 255 characters plus the terminator; each call
// overwrites the previous one, so only the latest error survives.
void KeepError(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(t_lastError, sizeof t_lastError, format, arguments);
    va_end(arguments);
}
// Trims trailing newlines and spaces, so "read failed\n" gives "read failed"; a buffer left
// cleared by Connect gives "no reason given".
std::string LastError() {
    std::string said = t_lastError;
    while (!said.empty() && (said.back() == '\n' || said.back() == ' '))
        said.pop_back();
    return said.empty() ? "no reason given" : said;
}

// For messages: 1920 and 1080 give "1920×1080".
std::string SizeText(int32_t width, int32_t height) {
    return std::to_string(width) + "×" + std::to_string(height);
}

// The loopback address as a socket address; false for anything else.
bool SocketAddress(const ViewerAddress& address, sockaddr_storage& where, socklen_t& size) {
    where = {};
    // Both views alias the zeroed storage; only the view whose family parses is filled, and size
    // tells the caller which one it was.
    auto* v4 = reinterpret_cast<sockaddr_in*>(&where);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&where);
    // inet_pton takes only numeric forms, so a host name fails both tries; the port is cut to 16
    // bits.
    if (inet_pton(AF_INET, address.host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(uint16_t(address.port));
        size = sizeof *v4;
        return true;
    }
    if (inet_pton(AF_INET6, address.host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(uint16_t(address.port));
        size = sizeof *v6;
        return true;
    }
    return false;
}

// Connects fd within the deadline (monotonic ns), leaving it blocking; the reason if not.
std::optional<std::string> ConnectBy(int fd, const sockaddr_storage& where, socklen_t size,
                                     int64_t deadline) {
    // The socket is made non-blocking so connect returns EINPROGRESS at once instead of blocking
    // past the deadline; the saved flags are put back at the end.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return std::string(std::strerror(errno));
    if (connect(fd, reinterpret_cast<const sockaddr*>(&where), size) != 0) {
        if (errno != EINPROGRESS)
            return std::string(std::strerror(errno));
        pollfd writable{fd, POLLOUT, 0};
        int ready = 0;
        do {
            const int64_t left = deadline - MonotonicNanoseconds();
            if (left <= 0)
                return std::string("no answer in time");
            // Rounded up so that a fraction of a millisecond still waits: 1,500,000 ns left gives
            // (1,500,000 + 999,999) / 1,000,000 = 2 ms. A timeout (0) loops back to recheck the
            // deadline, and so does EINTR.
            ready = poll(&writable, 1, int((left + kNanosecondsPerMs - 1) / kNanosecondsPerMs));
        } while (ready == 0 || (ready < 0 && errno == EINTR));
        int error = 0;
        socklen_t length = sizeof error;
        // Writability only says the attempt ended; SO_ERROR holds whether it succeeded.
        if (ready < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            return std::string(std::strerror(errno));
        if (error != 0)
            return std::string(std::strerror(error));
    }
    // Restores the saved, blocking flags, which the duplicate given to libvncclient shares since
    // both name one open socket.
    if (fcntl(fd, F_SETFL, flags) < 0)
        return std::string(std::strerror(errno));
    return std::nullopt;
}

} // namespace

// libvncclient's client, the picture of the screen it draws into, and the trampolines it
// calls, none of which lets an exception out.
struct VncViewer::Client {
    // Owned here once rfbInitClient succeeds; Connect clears it when init fails, because
    // libvncclient has already freed it then.
    rfbClient* client = nullptr;
    std::vector<uint32_t> frameBuffer; // libvncclient's frameBuffer, at 32 bits a pixel
    // Written on the viewer's thread and read by ResidentKib from any thread; 0 until the first
    // allocation.
    std::atomic<int64_t> frameBufferKib{0};
    ~Client() {
        if (client)
            rfbClientCleanup(client);
    }

    // Returns the viewer that Connect stored under &g_tag before rfbInitClient, and so before any
    // callback runs.
    static VncViewer& Of(rfbClient* client) {
        return *static_cast<VncViewer*>(rfbClientGetClientData(client, &g_tag));
    }
    // At the start and whenever the server's screen changes size: checked before any of
    // it is allocated, as the size is the server's word.
    static rfbBool MallocFrameBuffer(rfbClient* client) noexcept {
        // Any exception, such as bad_alloc from assign, becomes FALSE so that none crosses into
        // libvncclient's C code.
        try {
            VncViewer& viewer = Of(client);
            Client& c = *viewer.m_client;
            if (client->format.bitsPerPixel != kBytesPerPixel * 8)
                return FALSE;
            if (client->width > Width(viewer.m_screen) ||
                client->height > Height(viewer.m_screen)) {
                // Kept for Connect or Watch, which report it in place of LastError.
                viewer.m_refusal = "the VNC server's screen is " +
                                   SizeText(client->width, client->height) +
                                   ", larger than the X screen it shows (" +
                                   SizeText(Width(viewer.m_screen), Height(viewer.m_screen)) + ")";
                return FALSE;
            }
            // The count is computed in size_t to avoid int overflow, and the buffer is
            // zero-filled: 1920×1080 gives 2,073,600 pixels, which is 8,294,400 bytes or 8100 KiB.
            c.frameBuffer.assign(size_t(client->width) * size_t(client->height), 0);
            // Set after assign, which may move the storage, so libvncclient draws into the current
            // buffer.
            client->frameBuffer = reinterpret_cast<uint8_t*>(c.frameBuffer.data());
            c.frameBufferKib.store(int64_t(c.frameBuffer.size() * sizeof(uint32_t) / 1024),
                                   std::memory_order_release);
            return TRUE;
        } catch (...) {
            return FALSE;
        }
    }
    // Each trampoline finds the viewer through Of and calls a noexcept member, so nothing is
    // thrown into libvncclient.
    static void GotFrameBufferUpdate(rfbClient* client, int x, int y, int w, int h) noexcept {
        Of(client).Touched(x, y, w, h);
    }
    static void FinishedFrameBufferUpdate(rfbClient* client) noexcept { Of(client).Finished(); }
};

VncViewer::VncViewer(const ViewerAddress& address, Placement placement, const TRect& top,
                     const TRect& bottom, size_t capacity, const TRect& screen,
                     double connectSeconds)
    : m_placement(std::move(placement)), m_top(top), m_bottom(bottom), m_screen(screen),
      m_updates(std::max<size_t>(capacity, 1)), m_client(std::make_unique<Client>()) {
    if (!m_placement)
        throw std::invalid_argument("the VNC viewer needs the paint box's placement");
    const auto size = [](const TRect& r) { return std::pair(r.right - r.left, r.bottom - r.top); };
    // Both markers are read into m_pixels, which is sized once from top, so bottom must not be
    // larger.
    if (size(top) != size(bottom))
        throw std::invalid_argument("the viewer's two markers differ in size");
    m_pixels.resize(size_t(top.right - top.left) * size_t(top.bottom - top.top));
    // rfbClientLog and rfbClientErr are process-wide, so they are set once for all viewers, before
    // this viewer's thread starts.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        rfbClientLog = Silent;
        rfbClientErr = KeepError;
    });
    const std::string where =
        "vnc://" +
        (address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host) +
        ":" + std::to_string(address.port);
    sockaddr_storage socketAddress{};
    socklen_t socketSize = 0;
    if (!SocketAddress(address, socketAddress, socketSize))
        throw std::invalid_argument("the VNC viewer takes a numeric address, not " + where);
    // Made here, before the thread starts, so that the constructor and the destructor can shut it
    // down whatever the thread is doing.
    m_socket = UniqueFd(socket(socketAddress.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!m_socket)
        throw std::runtime_error(std::string("cannot make a VNC viewer: ") + std::strerror(errno));
    // One deadline covers both the TCP connect and libvncclient's handshake.
    const int64_t deadline =
        MonotonicNanoseconds() + int64_t(connectSeconds * double(kNanosecondsPerSecond));
    // address is copied into the lambda because the constructor's reference parameter may not
    // outlive the thread; Watch runs only after Connect reports Connected.
    m_watch.Start("VNC viewer", [this, address, deadline] {
        Connect(address, deadline);
        if (m_outcome == TOutcome::Connected)
            Watch();
    });
    std::unique_lock lock(m_outcomeLock);
    const auto told = [this] { return m_outcome != TOutcome::Pending; };
    // If the deadline has already passed, the wait is negative and only checks told.
    const bool late = !m_outcomeTold.wait_for(
        lock, std::chrono::nanoseconds(deadline - MonotonicNanoseconds()), told);
    if (late) {
        // A server that answers too slowly: its reads end with the connection.
        shutdown(m_socket.Get(), SHUT_RDWR);
        // Every path in Connect calls Tell, so this wait ends; after the shutdown, libvncclient's
        // reads on the duplicate fail too.
        m_outcomeTold.wait(lock, told);
    }
    const bool connected = m_outcome == TOutcome::Connected;
    const std::string failure = m_failure;
    lock.unlock();
    // A Connected that is told after the deadline still throws; the thread is then in Watch, and
    // Stop wakes it.
    if (connected && !late)
        return;
    // Stop joins the thread before Reset closes the descriptor the thread may still be using.
    m_watch.Stop();
    m_socket.Reset();
    char seconds[32];
    // %g drops needless zeros: 10 gives "10" and 2.5 gives "2.5".
    std::snprintf(seconds, sizeof seconds, "%g", connectSeconds);
    const std::string why =
        late ? std::string("the server did not finish its handshake within ") + seconds + " s"
             : failure;
    throw std::runtime_error("the VNC viewer cannot connect to " + where + ": " + why);
}

void VncViewer::Tell(TOutcome outcome, const std::string& failure) noexcept {
    {
        // Both fields are written under the lock so the constructor's predicate sees them
        // together; the notify comes after the lock is released.
        std::lock_guard lock(m_outcomeLock);
        m_outcome = outcome;
        m_failure = failure;
    }
    m_outcomeTold.notify_all();
}

// On the viewer's thread: the connection, then libvncclient's greeting and handshake on it.
void VncViewer::Connect(const ViewerAddress& address, int64_t deadline) noexcept {
    try {
        // Cleared so LastError reports only what this attempt met; the buffer is per thread, and
        // Watch later runs on this same thread.
        t_lastError[0] = '\0';
        sockaddr_storage where{};
        socklen_t size = 0;
        // The constructor has already accepted this address, so the result is not checked.
        SocketAddress(address, where, size);
        if (const auto failed = ConnectBy(m_socket.Get(), where, size, deadline)) {
            Tell(TOutcome::Failed, *failed);
            return;
        }
        rfbClient* client = rfbGetClient(kBitsPerSample, kSamplesPerPixel, kBytesPerPixel);
        if (!client) {
            Tell(TOutcome::Failed, "libvncclient made no client");
            return;
        }
        m_client->client = client;
        // Set before rfbInitClient, since MallocFrameBuffer is called during the handshake and
        // looks the viewer up.
        rfbClientSetClientData(client, &g_tag, this);
        // Pixels as 0xRRGGBB in a 32-bit word, as the marker's reading takes them.
        client->format.redShift = 16;
        client->format.greenShift = 8;
        client->format.blueShift = 0;
        client->appData.encodingsString = kEncodings;
        // JPEG is lossy and would alter a marker's blocks.
        client->appData.enableJPEG = FALSE;
        client->appData.viewOnly = TRUE;
        client->programName = "tamrix-sweep";
        client->readTimeout = kReadSeconds;
        client->MallocFrameBuffer = Client::MallocFrameBuffer;
        client->GotFrameBufferUpdate = Client::GotFrameBufferUpdate;
        client->FinishedFrameBufferUpdate = Client::FinishedFrameBufferUpdate;
        // Connected already, within the deadline: libvncclient takes the socket as one it
        // accepted, and closes its own copy when it ends.
        client->listenSpecified = TRUE;
        // A duplicate, so that libvncclient closing its copy leaves m_socket open for the
        // shutdowns in the constructor and destructor.
        client->sock = dup(m_socket.Get());
        if (client->sock < 0 || !rfbInitClient(client, nullptr, nullptr)) {
            m_client->client = nullptr; // freed by libvncclient on failure
            // A size refusal recorded by MallocFrameBuffer is reported in preference to
            // libvncclient's own error.
            Tell(TOutcome::Failed, m_refusal.empty() ? LastError() : m_refusal);
            return;
        }
        Tell(TOutcome::Connected);
    } catch (const std::exception& e) {
        Tell(TOutcome::Failed, e.what());
    }
}

// Stop first writes the wake pipe, which ends a wait in Watch; the shutdown then ends a read that
// HandleRFBServerMessage is blocked in.
VncViewer::~VncViewer() {
    // The shutdown also ends a read that waits for the rest of a message.
    m_watch.Stop([this]() noexcept { shutdown(m_socket.Get(), SHUT_RDWR); });
}

int64_t VncViewer::ResidentKib() const {
    // Integer KiB: any part of a KiB in each term is dropped, the rfbClient's own size included.
    return m_updates.ResidentKib() + m_client->frameBufferKib.load(std::memory_order_acquire) +
           int64_t(sizeof(rfbClient) / 1024);
}

std::optional<std::vector<ViewerUpdate>> VncViewer::UpdatesSince(uint64_t first) const {
    // count is read once. With capacity 4 and count 10, updates 6 to 9 are kept, so first 5 gives
    // nothing, and first 6 gives four updates from slots 2, 3, 0 and 1. A first at or past count
    // gives an empty vector.
    const uint64_t count = Count();
    if (count > Capacity() && first < count - Capacity())
        return std::nullopt;
    std::vector<ViewerUpdate> updates;
    for (uint64_t i = first; i < count; ++i)
        updates.push_back(m_updates[i % Capacity()]);
    return updates;
}

void VncViewer::Watch() noexcept {
    rfbClient* client = m_client->client;
    const int source = client->sock;
    while (true) {
        // What libvncclient has read ahead is handled before waiting for more.
        if (client->buffered == 0) {
            // A Readable wake also covers a hang-up or error on the socket, which
            // HandleRFBServerMessage then meets and fails on.
            const WatchThread::Woken woken = m_watch.WaitFor(source);
            if (woken == WatchThread::Woken::Stopped)
                return;
            if (woken == WatchThread::Woken::Quiet)
                continue; // interrupted
        }
        if (!HandleRFBServerMessage(client)) {
            // The reason is written before the release store of m_lost, so a reader that sees
            // Lost() true also sees the reason; the thread then ends.
            m_lostReason = m_refusal.empty() ? LastError() : m_refusal;
            m_lost.store(true, std::memory_order_release);
            return;
        }
    }
}

void VncViewer::Touched(int32_t x, int32_t y, int32_t width, int32_t height) noexcept {
    // Called for each rectangle of an update; the latest placement is kept for Finished, and any
    // rectangle over it marks the whole update.
    m_box = m_placement();
    if (m_box && Overlap(RectAt(x, y, width, height), *m_box))
        m_touched = true;
}

int32_t VncViewer::ReadMarker(const TRect& box, const TRect& marker) noexcept {
    const rfbClient* client = m_client->client;
    const int32_t width = marker.right - marker.left, height = marker.bottom - marker.top;
    // marker is relative to the paint box: a box at (100, 50) with a marker {0, 0, 16, 8} reads
    // columns 100–115 and rows 50–57.
    const int32_t left = box.left + marker.left, top = box.top + marker.top;
    // A marker that lies partly off the current framebuffer is reported unread rather than read
    // out of bounds.
    if (left < 0 || top < 0 || left + width > client->width || top + height > client->height)
        return kFrameUnread;
    const uint32_t* screen = m_client->frameBuffer.data();
    for (int32_t row = 0; row < height; ++row)
        for (int32_t col = 0; col < width; ++col)
            m_pixels[size_t(row * width + col)] =
                screen[size_t(top + row) * size_t(client->width) + size_t(left + col)] & kRgb;
    // m_pixels is filled row-major at the marker's width, matching the width and height
    // DecodeMarker is given; a failed decode is also reported as kFrameUnread.
    const auto number = DecodeMarker(m_pixels, width, height);
    return number ? int32_t(*number) : kFrameUnread;
}

void VncViewer::Finished() noexcept {
    // The time is taken before the markers are read, so it marks the update's arrival, not the end
    // of decoding.
    const int64_t at = MonotonicNanoseconds();
    m_received.fetch_add(1, std::memory_order_acq_rel);
    // Every update is counted in m_received; only an update that touched the box, with a placement
    // known, is kept.
    if (!m_touched || !m_box)
        return;
    m_touched = false;
    // A relaxed load is enough because only this thread writes m_count. With capacity 4, update 5
    // goes to slot 1 over update 1; the release store then publishes the filled slot.
    const uint64_t n = m_count.load(std::memory_order_relaxed);
    m_updates[n % Capacity()] = {at, ReadMarker(*m_box, m_top), ReadMarker(*m_box, m_bottom)};
    m_count.store(n + 1, std::memory_order_release);
}
