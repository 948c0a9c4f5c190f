#pragma once
// Watches a compositor's presents to the screen: on a connection and a thread of its own,
// it selects PresentCompleteNotify on the Composite overlay window the compositor already
// holds and paints on (picom, marco, xfwm4, mutter, kwin), keeping each present's
// completion time and vblank count. It never asks for the overlay itself: that would map
// it over a compositor that paints on the root (xcompmgr, compton) and freeze the screen.
// It holds nothing: when the compositor goes, so does the overlay and the selection on it.
#include "figures/append_log.h"
#include "figures/present_figures.h"
#include "observers/watch_thread.h"

#include <cstdint>
#include <memory>
#include <string>

class XcbConnection;

class PresentWatch {
public:
    // Nothing when no compositor owns the screen's selection, none holds the overlay, or
    // the server lacks Present. Raises std::runtime_error when the display cannot be reached.
    static std::unique_ptr<PresentWatch> IfPaintedOnOverlay(const std::string& display,
                                                            size_t capacity);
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
    PresentWatch(std::unique_ptr<XcbConnection> connection, uint32_t overlay, uint8_t opcode,
                 size_t capacity);
    void Watch() noexcept;

    std::unique_ptr<XcbConnection> m_connection;
    uint32_t m_overlay;
    uint8_t m_opcode;
    AppendLog<PresentSample> m_presents;
    WatchThread m_watch;
};
