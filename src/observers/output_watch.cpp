/*
 * Watches one Wayland output through zwlr_screencopy on a thread of its own. The constructor
 * connects, binds wl_shm, the capture manager and every output, and chooses an output by name or
 * else the first. The thread then loops, asking for a copy whenever none is under way and its time
 * has come. A copy is either of the whole output, searched for the frame's two markers, or of only
 * the strip they span, copied once it changes. Each copy's events reach Wayland through static
 * listeners, which decode both markers and append a record whenever the strip's pixels changed.
 */
#include "observers/output_watch.h"

#include "observers/peer_socket.h"
#include "observers/process_cpu.h"
#include "platform/sysutils.h"
#include "figures/frame_marker.h"
#include "figures/marker_search.h"

#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include <wayland-client.h>

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// An older capture manager is left unbound, and the constructor reports the version it offered.
constexpr uint32_t kProtocolVersion = 3; // buffer_done and copy_with_damage
// Outputs are bound at most at this version, which brings the name event; a server offering less
// binds at its own version and leaves its outputs unnamed.
constexpr uint32_t kOutputNameVersion = 4;
// A copy of the whole output is a search: at most one per this long, as is a retry after
// a failed copy.
constexpr int64_t kSearchSpacingNs = 100'000'000;
// wl_output gives refresh in mHz: 59940 mHz is 59.94 Hz.
constexpr double kMillihertzPerHertz = 1000;
// The 32-bit formats of wl_shm: two of the protocol's own, and two named by their fourcc.
constexpr uint32_t kFourccAbgr8888 = 0x34324241, kFourccXbgr8888 = 0x34324258;

// One bound output and what its events said: a name, empty until given, and the current mode's
// refresh, 0 until known.
struct Output {
    wl_output* output = nullptr;
    std::string name;
    int32_t refreshMhz = 0;
};

// A wl_shm buffer on a memfd, made again only when the size or format changes.
struct ShmBuffer {
    int fd = -1;
    void* data = MAP_FAILED;
    size_t bytes = 0;
    uint32_t format = 0, width = 0, height = 0, stride = 0;
    wl_buffer* buffer = nullptr;
    ~ShmBuffer() { Release(); }
    // Clears every handle after freeing it, so a later Release or the destructor frees nothing
    // twice.
    void Release() {
        if (buffer)
            wl_buffer_destroy(buffer);
        if (data != MAP_FAILED)
            munmap(data, bytes);
        if (fd >= 0)
            close(fd);
        buffer = nullptr;
        data = MAP_FAILED;
        fd = -1;
    }
    bool Fits(uint32_t f, uint32_t w, uint32_t h, uint32_t s) const {
        // A buffer that could not be made never fits, so the next copy tries to make it again.
        return buffer && format == f && width == w && height == h && stride == s;
    }
    bool Make(wl_shm* shm, uint32_t f, uint32_t w, uint32_t h, uint32_t s) {
        Release();
        // Stride times rows: 1920 pixels of 4 bytes make a stride of 7680, and 1080 rows make
        // 8294400 bytes.
        bytes = size_t(s) * h;
        fd = memfd_create("tamrix-output", MFD_CLOEXEC);
        // On failure, whatever was made stays until the next Release.
        if (fd < 0 || ftruncate(fd, off_t(bytes)) != 0)
            return false;
        data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (data == MAP_FAILED)
            return false;
        // The pool is needed only to create the buffer; the buffer keeps the shared memory after
        // the pool is destroyed.
        wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int32_t(bytes));
        buffer = wl_shm_pool_create_buffer(pool, 0, int32_t(w), int32_t(h), int32_t(s), f);
        wl_shm_pool_destroy(pool);
        format = f;
        width = w;
        height = h;
        stride = s;
        return buffer != nullptr;
    }
};

// The compositor: it listens on its socket and accepts there itself, so the peer's
// credentials name it.
std::optional<pid_t> CompositorProcess(int socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0)
        return peer.pid;
    return PeerSocketHolder(socket);
}

// A 64-bit FNV-1a that takes one 32-bit pixel per step rather than one byte; it only has to tell a
// changed strip from an unchanged one.
uint64_t Fnv1a(std::span<const uint32_t> pixels) {
    uint64_t hash = 0xcbf29ce484222325;
    for (uint32_t p : pixels) {
        hash ^= p;
        hash *= 0x100000001b3;
    }
    return hash;
}

} // namespace

struct OutputWatch::Wayland {
    OutputWatch& watch;
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_shm* shm = nullptr;
    zwlr_screencopy_manager_v1* manager = nullptr;
    uint32_t managerVersion = 0;
    std::vector<Output> outputs;
    wl_output* chosen = nullptr;

    std::optional<MarkerPair> markers; // on the output, while found
    // Set while the box may have moved, so the next copy is of the whole output.
    bool searchDue = true;
    // No copy is asked for before this time; 0 means at once.
    int64_t nextCapture = 0; // monotonic ns
    // The copy under way: at most one at a time, null between copies.
    zwlr_screencopy_frame_v1* frame = nullptr;
    bool whole = false; // the copy under way is of the whole output
    // The layout the compositor asked for in its buffer event, and its flags.
    uint32_t format = 0, width = 0, height = 0, stride = 0, flags = 0;
    ShmBuffer buffer;
    // The hash of the last strip appended; it is reset when the markers move, so the first strip
    // at a new place is always kept.
    std::optional<uint64_t> lastHash;
    // rgb holds the copy as 0xRRGGBB and marker holds one marker cut from it; both are reused from
    // copy to copy.
    std::vector<uint32_t> rgb, marker;

    explicit Wayland(OutputWatch& w) : watch(w) {}
    ~Wayland() {
        if (frame)
            zwlr_screencopy_frame_v1_destroy(frame);
        buffer.Release();
        if (manager)
            zwlr_screencopy_manager_v1_destroy(manager);
        for (Output& o : outputs)
            wl_output_destroy(o.output);
        if (shm)
            wl_shm_destroy(shm);
        if (registry)
            wl_registry_destroy(registry);
        if (display)
            wl_display_disconnect(display);
    }

    // The copied strip, from the top marker's first row to the bottom one's last.
    TRect Strip() const {
        // The strip is one marker wide from the top marker's x, and its rows run from the top
        // marker's first row to the bottom marker's last.
        return Rect(markers->top.x, markers->top.y, markers->top.x + kMarkerWidth,
                    markers->bottom.y + kMarkerHeight);
    }

    void Capture();
    void Copied(int64_t at);
    void Failed();

    // Every listener gets this Wayland as its data.
    static Wayland& Of(void* data) { return *static_cast<Wayland*>(data); }
    static void Global(void* data, wl_registry* registry, uint32_t id, const char* interface,
                       uint32_t version) noexcept;
    static void GlobalRemove(void*, wl_registry*, uint32_t) noexcept {}
    static void Geometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t,
                         const char*, const char*, int32_t) noexcept {}
    static void Mode(void* data, wl_output* output, uint32_t flags, int32_t, int32_t,
                     int32_t refresh) noexcept {
        // Only the current mode's refresh is kept; other modes the output lists are passed over.
        if (flags & WL_OUTPUT_MODE_CURRENT)
            for (Output& o : Of(data).outputs)
                if (o.output == output)
                    o.refreshMhz = refresh;
    }
    static void Done(void*, wl_output*) noexcept {}
    static void Scale(void*, wl_output*, int32_t) noexcept {}
    // Copying the name can throw, and the handler is noexcept, so the throw is caught here.
    static void Name(void* data, wl_output* output, const char* name) noexcept {
        try {
            for (Output& o : Of(data).outputs)
                if (o.output == output)
                    o.name = name;
        } catch (...) {
            // Unnamed, then: asked for by name it is not found.
        }
    }
    static void Description(void*, wl_output*, const char*) noexcept {}

    // Comes before buffer_done, which makes or reuses a buffer of this layout.
    static void Buffer(void* data, zwlr_screencopy_frame_v1*, uint32_t format, uint32_t width,
                       uint32_t height, uint32_t stride) noexcept {
        Wayland& w = Of(data);
        w.format = format;
        w.width = width;
        w.height = height;
        w.stride = stride;
    }
    static void Flags(void* data, zwlr_screencopy_frame_v1*, uint32_t flags) noexcept {
        Of(data).flags = flags;
    }
    static void Ready(void* data, zwlr_screencopy_frame_v1*, uint32_t secondsHigh,
                      uint32_t secondsLow, uint32_t nanoseconds) noexcept {
        // The copy's time comes as seconds split into two 32-bit halves, plus nanoseconds.
        const int64_t seconds = int64_t(uint64_t(secondsHigh) << 32 | secondsLow);
        try {
            // Copied may throw while resizing its vectors; the copy then counts as failed and is
            // tried again later.
            Of(data).Copied(seconds * kNanosecondsPerSecond + nanoseconds);
        } catch (...) {
            Of(data).Failed();
        }
    }
    static void FailedEvent(void* data, zwlr_screencopy_frame_v1*) noexcept { Of(data).Failed(); }
    static void Damage(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t,
                       uint32_t) noexcept {}
    static void Dmabuf(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) noexcept {}
    static void BufferDone(void* data, zwlr_screencopy_frame_v1* frame) noexcept;
};

namespace {

const wl_registry_listener kRegistry = {OutputWatch::Wayland::Global,
                                        OutputWatch::Wayland::GlobalRemove};
const wl_output_listener kOutput = {
    OutputWatch::Wayland::Geometry, OutputWatch::Wayland::Mode, OutputWatch::Wayland::Done,
    OutputWatch::Wayland::Scale,    OutputWatch::Wayland::Name, OutputWatch::Wayland::Description};
const zwlr_screencopy_frame_v1_listener kFrame = {
    OutputWatch::Wayland::Buffer,      OutputWatch::Wayland::Flags,  OutputWatch::Wayland::Ready,
    OutputWatch::Wayland::FailedEvent, OutputWatch::Wayland::Damage, OutputWatch::Wayland::Dmabuf,
    OutputWatch::Wayland::BufferDone};

} // namespace

void OutputWatch::Wayland::Global(void* data, wl_registry* registry, uint32_t id,
                                  const char* interface, uint32_t version) noexcept {
    Wayland& w = Of(data);
    try {
        // Only the first wl_shm and the first capture manager are bound; every output is bound.
        if (std::strcmp(interface, wl_shm_interface.name) == 0 && !w.shm) {
            w.shm = static_cast<wl_shm*>(wl_registry_bind(registry, id, &wl_shm_interface, 1));
        } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 &&
                   !w.manager) {
            // The version is kept even when it is too old, for the constructor's error.
            w.managerVersion = version;
            if (version >= kProtocolVersion)
                w.manager = static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(
                    registry, id, &zwlr_screencopy_manager_v1_interface, kProtocolVersion));
        } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
            // Its mode and name arrive during the constructor's second roundtrip.
            auto* output = static_cast<wl_output*>(wl_registry_bind(
                registry, id, &wl_output_interface, std::min(version, kOutputNameVersion)));
            w.outputs.push_back(Output{output, {}, 0});
            wl_output_add_listener(output, &kOutput, &w);
        }
    } catch (...) {
        // No room for one more output: it is not among those that can be chosen.
    }
}

void OutputWatch::Wayland::Capture() {
    // The whole output is copied while no markers are known or while a search is due; otherwise
    // only the strip.
    whole = !markers || searchDue;
    if (whole) {
        // A 0 leaves the cursor out of the copy.
        frame = zwlr_screencopy_manager_v1_capture_output(manager, 0, chosen);
    } else {
        const TRect strip = Strip();
        frame = zwlr_screencopy_manager_v1_capture_output_region(
            manager, 0, chosen, strip.left, strip.top, Width(strip), Height(strip));
    }
    // Only one frame is live at a time, so the shared layout fields always belong to it.
    zwlr_screencopy_frame_v1_add_listener(frame, &kFrame, this);
}

void OutputWatch::Wayland::BufferDone(void* data, zwlr_screencopy_frame_v1* frame) noexcept {
    Wayland& w = Of(data);
    // Only the four 32-bit formats that Copied can turn into 0xRRGGBB are accepted; any other
    // fails the copy.
    const bool known = w.format == WL_SHM_FORMAT_ARGB8888 || w.format == WL_SHM_FORMAT_XRGB8888 ||
                       w.format == kFourccAbgr8888 || w.format == kFourccXbgr8888;
    // A stride shorter than four bytes a pixel would make Copied read past each row.
    if (!known || w.stride < w.width * 4 ||
        (!w.buffer.Fits(w.format, w.width, w.height, w.stride) &&
         !w.buffer.Make(w.shm, w.format, w.width, w.height, w.stride))) {
        w.Failed();
        return;
    }
    // A search takes the output as it is; a watched strip waits for it to change.
    if (w.whole)
        zwlr_screencopy_frame_v1_copy(frame, w.buffer.buffer);
    else
        zwlr_screencopy_frame_v1_copy_with_damage(frame, w.buffer.buffer);
}

// Drops the frame and puts off the next copy by the spacing, so a failing copy is retried at most
// ten times a second; the markers and searchDue stay as they were.
void OutputWatch::Wayland::Failed() {
    if (frame)
        zwlr_screencopy_frame_v1_destroy(frame);
    frame = nullptr;
    nextCapture = MonotonicNanoseconds() + kSearchSpacingNs;
}

void OutputWatch::Wayland::Copied(int64_t at) {
    zwlr_screencopy_frame_v1_destroy(frame);
    frame = nullptr;
    // The copy as 0xRRGGBB, row after row, top row first.
    rgb.resize(size_t(width) * height);
    // In the ABGR and XBGR formats red sits in the low byte, so swapping the low and third bytes
    // gives 0xRRGGBB: 0x00332211 becomes 0x112233. The other two formats already hold 0xRRGGBB
    // under their top byte.
    const bool swap = format == kFourccAbgr8888 || format == kFourccXbgr8888;
    for (uint32_t y = 0; y < height; ++y) {
        // With the y_invert flag the copy is upside down, and reading rows from the bottom turns
        // it upright.
        const uint32_t from = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT ? height - 1 - y : y;
        const auto* row = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(buffer.data) + size_t(from) * stride);
        uint32_t* out = rgb.data() + size_t(y) * width;
        for (uint32_t x = 0; x < width; ++x)
            out[x] = swap ? (row[x] & 0xFF) << 16 | (row[x] & 0xFF00) | (row[x] >> 16 & 0xFF)
                          : row[x] & 0xFFFFFF;
    }
    if (whole) {
        searchDue = false;
        // With markers known, the strip is copied at once (nextCapture is set to 0 below); without
        // them, the next search waits 100 ms.
        nextCapture = MonotonicNanoseconds() + (markers ? 0 : kSearchSpacingNs);
        const std::optional<MarkerPair> found = FindMarkers(rgb, int32_t(width), int32_t(height));
        // A pair found at the same place keeps the hash and the found time. A new place resets the
        // hash and records when it was found. Finding nothing keeps the old markers in use.
        if (found && found != markers) {
            markers = found;
            lastHash.reset();
            watch.m_found.Set(found->top, MonotonicNanoseconds());
        }
        if (markers)
            nextCapture = 0;
        return;
    }
    const TRect strip = Strip();
    // A strip's copy must come back at the strip's own size.
    if (int32_t(width) != Width(strip) || int32_t(height) != Height(strip)) {
        watch.m_unreadable.store(true, std::memory_order_release);
        Failed(); // a scaled or turned output: not what this watch reads
        return;
    }
    // Rows are offset from the strip's top, and columns start at the strip's left edge.
    const auto read = [&](const TPoint& place) {
        marker.resize(size_t(kMarkerWidth) * kMarkerHeight);
        for (int32_t row = 0; row < kMarkerHeight; ++row)
            std::copy_n(rgb.data() + size_t(place.y - strip.top + row) * width, kMarkerWidth,
                        marker.data() + size_t(row) * kMarkerWidth);
        // A marker that cannot be decoded reads as kFrameUnread.
        const auto number = DecodeMarker(marker, kMarkerWidth, kMarkerHeight);
        return number ? int32_t(*number) : kFrameUnread;
    };
    const int32_t topFrame = read(markers->top), bottomFrame = read(markers->bottom);
    const uint64_t hash = Fnv1a(rgb);
    // Identical strips in a row are appended only once.
    if (hash != lastHash) {
        lastHash = hash;
        // Each record holds the copy's time and both markers' numbers, taken from the one copy.
        watch.m_store.Append({at, topFrame, bottomFrame});
    }
    // Neither marker where the box was: it may have moved.
    if (topFrame == kFrameUnread && bottomFrame == kFrameUnread)
        searchDue = true;
}

OutputWatch::OutputWatch(const std::string& name, size_t capacity)
    : SearchedScreen(capacity), m_wayland(std::make_unique<Wayland>(*this)) {
    Wayland& w = *m_wayland;
    // Read only for the error message; wl_display_connect with nullptr reads the environment
    // itself.
    const char* socket = std::getenv("WAYLAND_DISPLAY");
    w.display = wl_display_connect(nullptr);
    if (!w.display)
        throw OutputError(
            std::string("--wayland-output: cannot connect to a Wayland display (") +
            (socket ? "WAYLAND_DISPLAY=" + std::string(socket) : "WAYLAND_DISPLAY is not set") +
            ")");
    // Found before the registry, so every error below can name the compositor.
    if (const auto holder = CompositorProcess(wl_display_get_fd(w.display)))
        m_compositor = ProcessName(*holder);
    const std::string compositor = m_compositor ? " (" + *m_compositor + ")" : "";
    w.registry = wl_display_get_registry(w.display);
    wl_registry_add_listener(w.registry, &kRegistry, &w);
    // The globals, then the outputs' own events.
    if (wl_display_roundtrip(w.display) < 0 || wl_display_roundtrip(w.display) < 0)
        throw OutputError("--wayland-output: the Wayland compositor" + compositor +
                          " did not answer");
    if (!w.manager)
        throw OutputError("--wayland-output: the Wayland compositor" + compositor +
                          (w.managerVersion
                               ? " offers zwlr_screencopy_manager_v1 only in version " +
                                     std::to_string(w.managerVersion) + ", not 3"
                               : " has no screen capture protocol (zwlr_screencopy_manager_v1)"));
    if (!w.shm)
        throw OutputError("--wayland-output: the Wayland compositor" + compositor +
                          " has no shared memory buffers (wl_shm)");
    std::string names;
    // Every output's name is gathered for the error. The first output with the given name is
    // chosen, or the first of all when the name is empty.
    for (const Output& o : w.outputs) {
        names += (names.empty() ? "" : ", ") + (o.name.empty() ? "(unnamed)" : o.name);
        if (!w.chosen && (name.empty() || o.name == name)) {
            w.chosen = o.output;
            m_name = o.name;
            // An output whose mode was never reported leaves the refresh unknown.
            if (o.refreshMhz > 0)
                m_refreshHz = o.refreshMhz / kMillihertzPerHertz;
        }
    }
    if (!w.chosen)
        throw OutputError(
            w.outputs.empty()
                ? "--wayland-output: the Wayland compositor" + compositor + " has no output"
                : "--wayland-output: no output is named \"" + name + "\" (" + names + ")");
    // Started last, so every failure above throws before any thread runs.
    m_thread.Start("Wayland output's watch", [this] { Watch(); });
}

OutputWatch::~OutputWatch() = default;

void OutputWatch::Watch() noexcept {
    constexpr int64_t kLongestWaitNs = 1'000'000'000;
    Wayland& w = *m_wayland;
    while (true) {
        const int64_t now = MonotonicNanoseconds();
        // A new copy is asked for only when the last one finished or failed and its time has come.
        if (!w.frame && now >= w.nextCapture)
            w.Capture();
        // Wayland's reading protocol: pending events are dispatched until prepare_read succeeds,
        // then requests are flushed before the wait, so the capture request is not left in the
        // outgoing buffer.
        while (wl_display_prepare_read(w.display) != 0)
            wl_display_dispatch_pending(w.display);
        wl_display_flush(w.display);
        // While a copy is under way the wait has no limit; otherwise it lasts until the next copy
        // is due, capped at one second. A copy due 100 ms ahead waits 100000000 ns, and one
        // already due waits not at all.
        const int64_t timeoutNs =
            w.frame ? -1 : std::clamp<int64_t>(w.nextCapture - now, 0, kLongestWaitNs);
        const WatchThread::Woken woken = m_thread.WaitFor(wl_display_get_fd(w.display), timeoutNs);
        // Every path after prepare_read must end in read_events or cancel_read.
        if (woken == WatchThread::Woken::Stopped) {
            wl_display_cancel_read(w.display);
            return;
        }
        if (woken == WatchThread::Woken::Readable)
            wl_display_read_events(w.display);
        else
            wl_display_cancel_read(w.display);
        // A compositor that went away leaves the updates so far; the figures say what they held.
        if (wl_display_dispatch_pending(w.display) < 0)
            return;
    }
}
