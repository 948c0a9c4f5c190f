#pragma once
// Watches a compositor's presents to the screen: on a connection and a thread of its own,
// it holds the Composite overlay window (the compositor's canvas) and selects
// PresentCompleteNotify on it, keeping each present's completion time and vblank count.
// It exists only while a compositor runs: without one, taking the overlay window would
// map a blank window over the whole screen. The overlay is released when it goes.
#include "figures/append_log.h"
#include "figures/present_figures.h"
#include "observers/watch_thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class XcbConnection;

class PresentWatch {
public:
    // Nothing when no compositor owns the screen's selection, or the server lacks
    // Composite or Present. Raises std::runtime_error when the display cannot be reached.
    static std::unique_ptr<PresentWatch> IfComposited(const std::string& display, size_t capacity);
    ~PresentWatch();
    PresentWatch(const PresentWatch&) = delete;
    PresentWatch& operator=(const PresentWatch&) = delete;

    // Presents so far; the i-th is there for i < Count() (kept up to the capacity).
    uint64_t Count() const { return m_presents.Count(); }
    const PresentSample& At(uint64_t i) const { return m_presents.At(i); }
    // Presents came past the capacity and were not kept: the cell's figures are unknown.
    bool Overflowed() const { return m_presents.Overflowed(); }
    uint32_t Overlay() const { return m_overlay; }
    int64_t ResidentKib() const { return m_presents.ResidentKib(); }

private:
    PresentWatch(std::unique_ptr<XcbConnection> connection, uint32_t overlay, uint32_t event,
                 uint8_t opcode, size_t capacity);
    void Watch() noexcept;

    std::unique_ptr<XcbConnection> m_connection;
    uint32_t m_overlay, m_event;
    uint8_t m_opcode;
    AppendLog<PresentSample> m_presents;
    WatchThread m_watch;
};
