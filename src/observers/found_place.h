#pragma once
// Where an observer's thread last found the paint box on a screen it searches, and when,
// for any other thread to read without locks.
#include "platform/geometry.h"

#include <atomic>
#include <cstdint>
#include <optional>

class FoundPlace {
public:
    // On the observer's thread: found at place, at now (monotonic ns, above 0).
    void Set(const TPoint& place, int64_t now) {
        m_place.store(uint64_t(uint32_t(place.x)) << 32 | uint32_t(place.y),
                      std::memory_order_release);
        m_at.store(now, std::memory_order_release);
    }
    // When it was found where it is now, or nothing before then.
    std::optional<int64_t> At() const {
        const int64_t at = m_at.load(std::memory_order_acquire);
        return at ? std::optional(at) : std::nullopt;
    }
    TPoint Place() const {
        const uint64_t place = m_place.load(std::memory_order_acquire);
        return {int32_t(uint32_t(place >> 32)), int32_t(uint32_t(place))};
    }

private:
    std::atomic<uint64_t> m_place{0};
    std::atomic<int64_t> m_at{0}; // 0: not found
};
