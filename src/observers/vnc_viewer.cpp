#include "observers/vnc_viewer.h"

#include "figures/frame_marker.h"
#include "platform/sysutils.h"

#include <rfb/rfbclient.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Seconds a connection gets to be made, and a message begun to arrive whole.
constexpr unsigned kConnectSeconds = 10, kReadSeconds = 10;
// Lossless encodings only: a marker's blocks must arrive as drawn.
const char* const kEncodings = "tight zrle copyrect hextile raw";
constexpr int kBitsPerSample = 8, kSamplesPerPixel = 3, kBytesPerPixel = 4;
constexpr uint32_t kRgb = 0xFFFFFF;
char g_tag; // the key of the viewer in libvncclient's client data

// libvncclient's messages: its log is silenced, its errors kept (the last one, for the
// thread that met it) to go into our own error.
thread_local char t_lastError[256];
void Silent(const char*, ...) {}
void KeepError(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(t_lastError, sizeof t_lastError, format, arguments);
    va_end(arguments);
}
std::string LastError() {
    std::string said = t_lastError;
    while (!said.empty() && (said.back() == '\n' || said.back() == ' '))
        said.pop_back();
    return said.empty() ? "no reason given" : said;
}

} // namespace

// libvncclient's client, the picture of the screen it draws into, and the trampolines it
// calls, none of which lets an exception out.
struct VncViewer::Client {
    rfbClient* client = nullptr;
    std::vector<uint32_t> frameBuffer; // libvncclient's frameBuffer, at 32 bits a pixel
    std::atomic<int64_t> frameBufferKib{0};
    ~Client() {
        if (client)
            rfbClientCleanup(client);
    }

    static VncViewer& Of(rfbClient* client) {
        return *static_cast<VncViewer*>(rfbClientGetClientData(client, &g_tag));
    }
    // At the start and whenever the server's screen changes size.
    static rfbBool MallocFrameBuffer(rfbClient* client) noexcept {
        try {
            Client& c = *Of(client).m_client;
            if (client->format.bitsPerPixel != kBytesPerPixel * 8)
                return FALSE;
            c.frameBuffer.assign(size_t(client->width) * size_t(client->height), 0);
            client->frameBuffer = reinterpret_cast<uint8_t*>(c.frameBuffer.data());
            c.frameBufferKib.store(int64_t(c.frameBuffer.size() * sizeof(uint32_t) / 1024),
                                   std::memory_order_release);
            return TRUE;
        } catch (...) {
            return FALSE;
        }
    }
    static void GotFrameBufferUpdate(rfbClient* client, int x, int y, int w, int h) noexcept {
        Of(client).Received(x, y, w, h);
    }
    static void FinishedFrameBufferUpdate(rfbClient* client) noexcept { Of(client).Finished(); }
};

VncViewer::VncViewer(const ViewerAddress& address, Placement placement, const TRect& top,
                     const TRect& bottom, size_t capacity)
    : m_placement(std::move(placement)), m_top(top), m_bottom(bottom), m_updates(capacity),
      m_client(std::make_unique<Client>()) {
    if (!m_placement)
        throw std::invalid_argument("the VNC viewer needs the paint box's placement");
    const auto size = [](const TRect& r) { return std::pair(r.right - r.left, r.bottom - r.top); };
    if (size(top) != size(bottom))
        throw std::invalid_argument("the viewer's two markers differ in size");
    m_pixels.resize(size_t(top.right - top.left) * size_t(top.bottom - top.top));
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        rfbClientLog = Silent;
        rfbClientErr = KeepError;
    });
    t_lastError[0] = '\0';
    rfbClient* client = rfbGetClient(kBitsPerSample, kSamplesPerPixel, kBytesPerPixel);
    if (!client)
        throw std::runtime_error("cannot make a VNC viewer");
    m_client->client = client;
    rfbClientSetClientData(client, &g_tag, this);
    // Pixels as 0xRRGGBB in a 32-bit word, as the marker's reading takes them.
    client->format.redShift = 16;
    client->format.greenShift = 8;
    client->format.blueShift = 0;
    client->appData.encodingsString = kEncodings;
    client->appData.enableJPEG = FALSE;
    client->appData.viewOnly = TRUE;
    client->programName = "tamrix-sweep";
    client->connectTimeout = kConnectSeconds;
    client->readTimeout = kReadSeconds;
    client->MallocFrameBuffer = Client::MallocFrameBuffer;
    client->GotFrameBufferUpdate = Client::GotFrameBufferUpdate;
    client->FinishedFrameBufferUpdate = Client::FinishedFrameBufferUpdate;
    std::free(client->serverHost);
    client->serverHost = strdup(address.host.c_str());
    client->serverPort = address.port;
    const std::string where =
        "vnc://" +
        (address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host) +
        ":" + std::to_string(address.port);
    if (!client->serverHost)
        throw std::runtime_error("cannot make a VNC viewer for " + where);
    if (!rfbInitClient(client, nullptr, nullptr)) {
        m_client->client = nullptr; // freed by libvncclient on failure
        throw std::runtime_error("the VNC viewer cannot connect to " + where + ": " + LastError());
    }
    m_watch.Start("VNC viewer", [this] { Watch(); });
}

VncViewer::~VncViewer() {
    // The shutdown also ends a read that waits for the rest of a message.
    m_watch.Stop([this]() noexcept { shutdown(m_client->client->sock, SHUT_RDWR); });
}

int64_t VncViewer::ResidentKib() const {
    return m_updates.ResidentKib() + m_client->frameBufferKib.load(std::memory_order_acquire) +
           int64_t(sizeof(rfbClient) / 1024);
}

void VncViewer::Watch() noexcept {
    rfbClient* client = m_client->client;
    const int source = client->sock;
    while (true) {
        // What libvncclient has read ahead is handled before waiting for more.
        if (client->buffered == 0) {
            if (!m_watch.Wait(source))
                return;
        }
        if (!HandleRFBServerMessage(client)) {
            m_lost.store(true, std::memory_order_release);
            return;
        }
    }
}

void VncViewer::Received(int32_t x, int32_t y, int32_t width, int32_t height) noexcept {
    m_box = m_placement();
    if (m_box && Overlap({x, y, width, height}, *m_box))
        m_touched = true;
}

int32_t VncViewer::ReadMarker(const PixelBox& box, const TRect& marker) noexcept {
    const rfbClient* client = m_client->client;
    const int32_t width = marker.right - marker.left, height = marker.bottom - marker.top;
    const int32_t left = box.x + marker.left, top = box.y + marker.top;
    if (left < 0 || top < 0 || left + width > client->width || top + height > client->height)
        return kFrameUnread;
    const uint32_t* screen = m_client->frameBuffer.data();
    for (int32_t row = 0; row < height; ++row)
        for (int32_t col = 0; col < width; ++col)
            m_pixels[size_t(row * width + col)] =
                screen[size_t(top + row) * size_t(client->width) + size_t(left + col)] & kRgb;
    const auto number = DecodeMarker(m_pixels, width, height);
    return number ? int32_t(*number) : kFrameUnread;
}

void VncViewer::Finished() noexcept {
    const int64_t at = MonotonicNanoseconds();
    if (!m_touched || !m_box)
        return;
    m_touched = false;
    m_updates.Append({at, ReadMarker(*m_box, m_top), ReadMarker(*m_box, m_bottom)});
}
