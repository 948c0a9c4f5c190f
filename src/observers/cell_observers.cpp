/*
 * Holds observers in three lists, one for each TKept. ForEach hands each driver call to every
 * observer, list by list in enum order and within a list in the order each was added.
 */
#include "observers/cell_observers.h"

void CellObservers::Add(TKept kept, std::unique_ptr<CellObserver> observer) {
    // Null is skipped, so ForEach never dereferences an empty pointer.
    if (observer)
        m_lists[size_t(kept)].push_back(std::move(observer));
}

void CellObservers::Drop(TKept kept) {
    auto& list = m_lists[size_t(kept)];
    // Resetting one by one destroys the observers front to back before clear removes the empty
    // slots.
    for (auto& observer : list)
        observer.reset();
    list.clear();
}

void CellObservers::StretchStarts() {
    ForEach([](CellObserver& observer) { observer.StretchStarts(); });
}

void CellObservers::StretchEnds(CellResult& cell) {
    ForEach([&](CellObserver& observer) { observer.StretchEnds(cell); });
}

void CellObservers::AddFigures(const MeasuredStretch& stretch, CellResult& cell) {
    ForEach([&](CellObserver& observer) { observer.AddFigures(stretch, cell); });
}

int64_t CellObservers::ResidentKib() const {
    int64_t kib = 0;
    // Summed over every list, so it is 0 when none are held.
    ForEach([&](const CellObserver& observer) { kib += observer.ResidentKib(); });
    return kib;
}

bool CellObservers::Searching() const {
    bool searching = false;
    // The || stops asking the later observers once one says it is still searching.
    ForEach([&](const CellObserver& observer) { searching = searching || observer.Searching(); });
    return searching;
}
