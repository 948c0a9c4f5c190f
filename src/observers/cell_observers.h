#pragma once
// The observers of a sweep's cells, each kept as long as it watches: to the measured
// stretch's end, to the next cell's set-up, or for the whole sweep. They are asked in
// that order, the shortest kept first, and each list in the order it was filled.
#include "observers/cell_observer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CellObservers {
public:
    enum class TKept { ToStretchEnd, ToNextSetUp, ForSweep };
    // An observer not made (null) is none.
    void Add(TKept kept, std::unique_ptr<CellObserver> observer);
    // Those kept so long are let go, in the order they were added.
    void Drop(TKept kept);

    void StretchStarts();
    void StretchEnds(CellResult& cell);
    void AddFigures(const MeasuredStretch& stretch, CellResult& cell);
    int64_t ResidentKib() const;
    bool Searching() const;

private:
    template <class Visit> void ForEach(Visit visit) {
        for (const auto& list : m_lists)
            for (const auto& observer : list)
                visit(*observer);
    }
    template <class Visit> void ForEach(Visit visit) const {
        for (const auto& list : m_lists)
            for (const auto& observer : list)
                visit(std::as_const(*observer));
    }

    static constexpr size_t kLists = size_t(TKept::ForSweep) + 1;
    std::array<std::vector<std::unique_ptr<CellObserver>>, kLists> m_lists;
};
