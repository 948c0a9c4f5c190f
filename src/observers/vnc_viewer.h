#pragma once
// A headless VNC viewer of the sweep's own, on libvncclient: it connects to a VNC server
// on the loopback and, on a thread of its own, receives the framebuffer updates the
// server sends, asking for the next as each arrives, as a viewer does. After each update
// that touched the paint box it reads the frame's two markers (top and bottom) from its
// picture of the screen and keeps the update, with its time of arrival and both numbers,
// in a ring mapped up front; nothing is allocated per update (libvncclient's decoders
// aside). The program's thread reads the updates without locks.
//
// The paint box's place on the server's screen comes from the caller (the screen watch
// follows the window); the server's framebuffer must be that screen, as Xvnc's is, so a
// framebuffer larger than the X screen it shows is refused, at the start or later, before
// anything of its size is allocated. The whole connection, greeting and handshake
// included, is made on the viewer's thread within one deadline. libvncclient's own
// messages are silenced; its last error is given in the exception a failed connection
// raises.
#include "figures/mapped_pages.h"
#include "figures/viewer_address.h"
#include "figures/viewer_figures.h"
#include "observers/watch_thread.h"
#include "platform/geometry.h"
#include "platform/unique_fd.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class VncViewer {
public:
    // Where the paint box is on the screen now, or nothing: called on the viewer's thread,
    // it must be safe there and allocate nothing.
    using Placement = std::function<std::optional<TRect>()>;
    // top, bottom: the markers' places in the paint box; screen: the X screen's size, in
    // pixels, the most the server's framebuffer may be. Keeps the latest capacity updates
    // or more. Raises std::runtime_error when the server cannot be reached, refuses the
    // viewer, does not finish the handshake within connectSeconds, or announces a
    // framebuffer larger than the screen.
    VncViewer(const ViewerAddress& address, Placement placement, const TRect& top,
              const TRect& bottom, size_t capacity, const TRect& screen,
              double connectSeconds = kConnectSeconds);
    static constexpr double kConnectSeconds = 10;
    ~VncViewer();
    VncViewer(const VncViewer&) = delete;
    VncViewer& operator=(const VncViewer&) = delete;

    // Updates over the paint box so far; the i-th is kept while i + Capacity() > Count().
    uint64_t Count() const { return m_count.load(std::memory_order_acquire); }
    uint64_t Capacity() const { return m_updates.Size(); }
    // The updates from the first-th on, in order of arrival; nothing if some of them are
    // no longer kept.
    std::optional<std::vector<ViewerUpdate>> UpdatesSince(uint64_t first) const;
    // Every framebuffer update the server sent, over the paint box or not.
    uint64_t Received() const { return m_received.load(std::memory_order_acquire); }
    // Whether the server closed the connection or sent what the viewer could not read or
    // refused; LostReason() then says why, once Lost() is true.
    bool Lost() const { return m_lost.load(std::memory_order_acquire); }
    const std::string& LostReason() const { return m_lostReason; }
    // The updates kept and the viewer's picture of the screen, in KiB of memory.
    int64_t ResidentKib() const;

    struct Client; // libvncclient's side, and the trampolines it calls
private:
    enum class TOutcome { Pending, Connected, Failed };
    void Connect(const ViewerAddress& address, int64_t deadline) noexcept;
    void Tell(TOutcome outcome, const std::string& failure = "") noexcept;
    void Watch() noexcept;
    void Touched(int32_t x, int32_t y, int32_t width, int32_t height) noexcept;
    void Finished() noexcept;
    int32_t ReadMarker(const TRect& box, const TRect& marker) noexcept;

    Placement m_placement;
    TRect m_top, m_bottom;
    TRect m_screen;                 // the largest framebuffer taken
    std::optional<TRect> m_box;     // the paint box on the screen, for the update under way
    bool m_touched = false;         // whether the update under way touched the paint box
    std::vector<uint32_t> m_pixels; // a marker read back, 0xRRGGBB; sized up front
    MappedArray<ViewerUpdate> m_updates; // a ring
    std::atomic<uint64_t> m_count{0}, m_received{0};
    std::atomic<bool> m_lost{false};
    std::string m_lostReason; // written before m_lost, on the viewer's thread
    std::string m_refusal;    // what the framebuffer's size check refused, on that thread
    std::string m_failure;    // why the connection was not made, once m_outcome is told
    std::mutex m_outcomeLock;
    std::condition_variable m_outcomeTold;
    TOutcome m_outcome = TOutcome::Pending;
    std::unique_ptr<Client> m_client;
    UniqueFd m_socket; // the connection, kept until the thread has ended
    WatchThread m_watch;
};
