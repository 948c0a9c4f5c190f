#pragma once
// Watches, from outside the program, what the X server draws into one window: a second
// X connection with the DAMAGE extension, read on a thread of its own so that the
// program's loop is never woken for it. Every report is kept with the monotonic time of
// its arrival, in storage mapped up front whose pages are touched only as reports come;
// the program's thread reads them without locks.
//
// The program marks moments in the server's own order by stamping the window
// (StampWindow): the watch notes how many reports had come when each stamp did, so the
// reports between two stamps are those of what the program asked between them, however
// late this thread came to read them.
#include "figures/mapped_pages.h"
#include "observers/stamp_marks.h"
#include "observers/watch_thread.h"
#include "platform/geometry.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DamageWatch {
public:
    // No member defaults: the ring's elements are never constructed.
    struct Report {
        int64_t at; // monotonic nanoseconds
        int32_t x, y, width, height;
    };

    // Keeps the latest capacity reports or more. Raises std::runtime_error when the
    // display or its DAMAGE extension is not there.
    DamageWatch(const std::string& display, uint64_t window, size_t capacity);
    ~DamageWatch();
    DamageWatch(const DamageWatch&) = delete;
    DamageWatch& operator=(const DamageWatch&) = delete;

    // Reports so far; the i-th is there for i < Count(), while i + Capacity() > Count().
    uint64_t Count() const { return m_count.load(std::memory_order_acquire); }
    const Report& At(uint64_t i) const { return m_reports[i & m_mask]; }
    uint64_t Capacity() const { return m_mask + 1; }
    // What the ring holds in memory so far, in KiB.
    int64_t ResidentKib() const { return m_reports.ResidentKib(); }

    // Stamps of the window seen so far, up to kMostStamps; for k < Stamps(), the count of
    // reports that had come when the k-th came.
    static constexpr size_t kMostStamps = StampMarks::kMost;
    size_t Stamps() const { return m_stamps.Seen(); }
    uint64_t ReportsAtStamp(size_t k) const { return m_stamps.CountAt(k); }
    // The number of the stamp the program has just sent, taken in the order it stamps.
    size_t StampSent() { return m_stampsSent++; }

private:
    void Watch() noexcept;

    struct Connection;
    std::unique_ptr<Connection> m_connection;
    uint64_t m_mask = 0;
    MappedArray<Report> m_reports; // a ring, its size a power of two
    std::atomic<uint64_t> m_count{0};
    StampMarks m_stamps;
    size_t m_stampsSent = 0;
    WatchThread m_watch;
};

// The arrival times of the copies of the whole frame (figures/cell_figures.h) among the
// reports from first to before end; the bevels' and smaller drawings are not.
std::vector<int64_t> WholeFrameCopies(const DamageWatch& watch, uint64_t first, uint64_t end,
                                      const TRect& frame);
