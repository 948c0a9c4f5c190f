#pragma once
// What an observer's thread records, kept in mapped pages for the driver to read while it
// runs: one thread appends, any thread reads the entries published so far. Entries past
// the capacity are not kept, and the log says it overflowed. No display.
#include "figures/mapped_pages.h"

#include <atomic>
#include <cstdint>
#include <span>

template <class T> class AppendLog {
public:
    explicit AppendLog(size_t capacity) : m_entries(capacity) {}

    // The appending thread's only: false, and Overflowed from then on, when it is full.
    bool Append(const T& entry) {
        const uint64_t n = m_count.load(std::memory_order_relaxed);
        if (n == m_entries.Size()) {
            m_overflowed.store(true, std::memory_order_release);
            return false;
        }
        m_entries[n] = entry;
        m_count.store(n + 1, std::memory_order_release);
        return true;
    }

    // The entries so far; the i-th is there for i < Count().
    uint64_t Count() const { return m_count.load(std::memory_order_acquire); }
    const T& At(uint64_t i) const { return m_entries[i]; }
    std::span<const T> Entries() const { return {m_entries.Data(), size_t(Count())}; }
    // Whether entries came past the capacity and were not kept.
    bool Overflowed() const { return m_overflowed.load(std::memory_order_acquire); }
    int64_t ResidentKib() const { return m_entries.ResidentKib(); }

private:
    MappedArray<T> m_entries;
    std::atomic<uint64_t> m_count{0};
    std::atomic<bool> m_overflowed{false};
};
