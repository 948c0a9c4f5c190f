#pragma once
// Where a watch's own stream stood when each of the program's stamps reached it
// (StampWindow): the events a watch's connection receives come in the server's order, so
// what it saw between two stamps is what the server did between them, however late the
// watch's thread came to read it. Written by the watch's thread, read by any.
#include <atomic>
#include <cstddef>
#include <cstdint>

class StampMarks {
public:
    static constexpr size_t kMost = 8;

    // The watch's thread: the next stamp came when count entries had.
    void Note(uint64_t count) noexcept {
        const size_t k = m_seen.load(std::memory_order_relaxed);
        if (k == kMost)
            return;
        m_countAt[k] = count;
        m_seen.store(k + 1, std::memory_order_release);
    }
    // Stamps seen so far, up to kMost.
    size_t Seen() const { return m_seen.load(std::memory_order_acquire); }
    // For k < Seen(): the count of entries when the k-th came.
    uint64_t CountAt(size_t k) const { return m_countAt[k]; }

private:
    uint64_t m_countAt[kMost] = {};
    std::atomic<size_t> m_seen{0};
};
