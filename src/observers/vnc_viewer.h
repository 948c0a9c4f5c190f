#pragma once
// A headless VNC viewer of the sweep's own, on libvncclient: it connects to a VNC server
// on the loopback and, on a thread of its own, receives the framebuffer updates the
// server sends, asking for the next as each arrives, as a viewer does. After each update
// that touched the paint box it reads the frame's two markers (top and bottom) from its
// picture of the screen and keeps the update, with its time of arrival and both numbers,
// in storage mapped up front; nothing is allocated per update (libvncclient's decoders
// aside). The program's thread reads the updates without locks.
//
// The paint box's place on the server's screen comes from the caller (the screen watch
// follows the window); the server's framebuffer must be that screen, as Xvnc's is.
// libvncclient's own messages are silenced; its last error is given in the exception a
// failed connection raises.
#include "figures/append_log.h"
#include "figures/cell_figures.h"
#include "figures/viewer_address.h"
#include "figures/viewer_figures.h"
#include "observers/watch_thread.h"
#include "platform/geometry.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class VncViewer {
public:
    // Where the paint box is on the screen now, or nothing: called on the viewer's thread,
    // it must be safe there and allocate nothing.
    using Placement = std::function<std::optional<PixelBox>()>;
    // top, bottom: the markers' places in the paint box. Keeps the first capacity updates.
    // Raises std::runtime_error when the server cannot be reached or refuses the viewer.
    VncViewer(const ViewerAddress& address, Placement placement, const TRect& top,
              const TRect& bottom, size_t capacity);
    ~VncViewer();
    VncViewer(const VncViewer&) = delete;
    VncViewer& operator=(const VncViewer&) = delete;

    // The updates over the paint box kept so far, in order of arrival.
    std::span<const ViewerUpdate> Updates() const {
        return m_updates.Entries();
    }
    // Whether updates came past the capacity and were not kept.
    bool Overflowed() const { return m_updates.Overflowed(); }
    // Whether the server closed the connection or sent what the viewer could not read.
    bool Lost() const { return m_lost.load(std::memory_order_acquire); }
    // The updates kept and the viewer's picture of the screen, in KiB of memory.
    int64_t ResidentKib() const;

    struct Client; // libvncclient's side, and the trampolines it calls
private:
    void Watch() noexcept;
    void Received(int32_t x, int32_t y, int32_t width, int32_t height) noexcept;
    void Finished() noexcept;
    int32_t ReadMarker(const PixelBox& box, const TRect& marker) noexcept;

    Placement m_placement;
    TRect m_top, m_bottom;
    std::optional<PixelBox> m_box;  // the paint box on the screen, for the update under way
    bool m_touched = false;         // whether the update under way touched the paint box
    std::vector<uint32_t> m_pixels; // a marker read back, 0xRRGGBB; sized up front
    AppendLog<ViewerUpdate> m_updates;
    std::atomic<bool> m_lost{false};
    std::unique_ptr<Client> m_client;
    WatchThread m_watch;
};
