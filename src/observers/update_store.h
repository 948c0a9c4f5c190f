#pragma once
// The updates an observer's thread keeps, in storage mapped up front: written by that
// thread alone, read by any other without locks. Past its capacity it keeps no more and
// says so.
#include "figures/mapped_pages.h"
#include "figures/viewer_figures.h"

#include <atomic>
#include <cstdint>
#include <span>

class UpdateStore {
public:
    explicit UpdateStore(size_t capacity) : m_updates(capacity) {}
    // On the observer's thread.
    void Add(const ViewerUpdate& update) {
        const uint64_t n = m_count.load(std::memory_order_relaxed);
        if (n == m_updates.Size()) {
            m_overflowed.store(true, std::memory_order_release);
            return;
        }
        m_updates[n] = update;
        m_count.store(n + 1, std::memory_order_release);
    }
    std::span<const ViewerUpdate> Updates() const {
        return {m_updates.Data(), size_t(m_count.load(std::memory_order_acquire))};
    }
    bool Overflowed() const { return m_overflowed.load(std::memory_order_acquire); }
    int64_t ResidentKib() const { return m_updates.ResidentKib(); }

private:
    MappedArray<ViewerUpdate> m_updates;
    std::atomic<uint64_t> m_count{0};
    std::atomic<bool> m_overflowed{false};
};
