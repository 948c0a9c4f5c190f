#pragma once
// Watches the compositing manager's selection (_NET_WM_CM_S<screen>) on a connection and
// a thread of its own, through XFixes: every change of its owner counts, a compositor that
// starts, is replaced, or goes away (its window destroyed, its client gone).
#include "observers/watch_thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class XcbConnection;

class CompositorWatch {
public:
    // Raises std::runtime_error when the display cannot be reached or lacks XFixes.
    explicit CompositorWatch(const std::string& display);
    ~CompositorWatch();
    CompositorWatch(const CompositorWatch&) = delete;
    CompositorWatch& operator=(const CompositorWatch&) = delete;

    // Changes of the owner since the watch started.
    uint64_t Changes() const { return m_changes.load(std::memory_order_acquire); }

private:
    void Watch() noexcept;

    std::unique_ptr<XcbConnection> m_connection;
    uint8_t m_firstEvent = 0; // XFixes' first event code
    std::atomic<uint64_t> m_changes{0};
    WatchThread m_watch;
};
