#pragma once
// Watches what reaches the screen over the paint box, from outside the program: a
// connection and a thread of its own, DAMAGE on the root window (under a compositor, its
// repaints of the screen; without one, the window's own drawing), and after each repaint
// over the paint box one small read of the screen's pixels where the frame's marker is,
// decoded to the frame's number. Reads start at most every few milliseconds: repaints that
// come faster are kept, the read after them shows the last. The paint box's place on the
// screen follows the window as it moves, and the screen's size its changes (RandR). The
// connection's X errors (a window gone, a read that meets a change of size) are its own.
//
// A read is placed among the repaints by the X protocol's order: the pixels are those the
// last repaint reported before the read left; repaints overtaken by a later one before a
// read are kept as unread. Updates are kept, in storage mapped up front, once settled;
// the program's thread reads them without locks. The program's stamps of the window
// (StampWindow) mark where its stretches begin and end among the repaints.
#include "figures/append_log.h"
#include "figures/screen_figures.h"
#include "observers/pixel_colours.h"
#include "observers/stamp_marks.h"
#include "observers/watch_thread.h"
#include "platform/geometry.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ScreenWatch {
public:
    // window: the X window the paint box lies in, box: the paint box in the window's
    // pixels, marker: the marker in the paint box's. Keeps the first capacity updates.
    // Raises std::runtime_error when the display or its DAMAGE extension is not there.
    ScreenWatch(const std::string& display, uint64_t window, const TRect& box, const TRect& marker,
                size_t capacity);
    ~ScreenWatch();
    ScreenWatch(const ScreenWatch&) = delete;
    ScreenWatch& operator=(const ScreenWatch&) = delete;

    // Settled updates so far; the i-th is there for i < Count().
    uint64_t Count() const { return m_updates.Count(); }
    const ScreenUpdate& At(uint64_t i) const { return m_updates.At(i); }
    // Whether updates came past the capacity and were not kept.
    bool Overflowed() const { return m_updates.Overflowed(); }
    int64_t ResidentKib() const { return m_updates.ResidentKib(); }
    // The paint box on the root window, where it was last found; safe from any thread.
    TRect OnScreen() const;
    // Whether the screen's pixels can be told apart by colour; else nothing is read.
    bool Readable() const { return m_colours.has_value(); }
    // Changes of the screen's size seen so far; safe from any thread.
    uint64_t ScreenResizes() const { return m_screenResizes.load(std::memory_order_acquire); }
    // X errors met on the watch's connection so far.
    uint64_t Errors() const;
    // Stamps of the window seen so far; for k < Stamps(), the number the first update
    // after the k-th has, settled or not yet.
    size_t Stamps() const { return m_stamps.Seen(); }
    uint64_t UpdatesAtStamp(size_t k) const { return m_stamps.CountAt(k); }

private:
    struct Pending {
        unsigned long serial; // of the report, in the connection's request order
        int64_t at;
    };
    void Watch() noexcept;
    void Handle(const union _XEvent& event);
    void Locate();
    void ReadScreen();
    void Settle(size_t count, int32_t lastFrame);

    struct Connection;
    std::unique_ptr<Connection> m_connection;
    TRect m_box;         // in the window
    TRect m_marker;      // in the paint box
    TRect m_onScreen;    // the paint box on the root window
    std::atomic<uint64_t> m_origin{0}; // m_onScreen's left and top, for other threads
    bool m_groupOpen = false, m_groupCounted = false;
    std::vector<Pending> m_pending; // reported, not yet read; reserved up front
    std::vector<uint32_t> m_pixels; // the marker read back, 0xRRGGBB
    int64_t m_lastRead = 0;          // when the last read left, monotonic ns
    std::optional<PixelColours> m_colours; // the root's visual's
    std::atomic<uint64_t> m_screenResizes{0};
    AppendLog<ScreenUpdate> m_updates;
    StampMarks m_stamps;
    WatchThread m_watch;
};
