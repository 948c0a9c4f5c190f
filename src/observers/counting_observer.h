#pragma once
// The part of an observer whose watch numbers what it saw (presents, a viewer's updates)
// and keeps it in memory: the watch, and the number of the first entry that may be the
// measured stretch's.
#include "observers/cell_observer.h"

#include <cstdint>
#include <memory>

template <class Watch> class CountingObserver : public CellObserver {
public:
    explicit CountingObserver(std::unique_ptr<Watch> watch) : m_watch(std::move(watch)) {}
    void StretchStarts() override { m_first = m_watch->Count(); }
    int64_t ResidentKib() const override { return m_watch->ResidentKib(); }

protected:
    std::unique_ptr<Watch> m_watch;
    uint64_t m_first = 0;
};
