/*
 * Gives a cell the figures of the presents, from m_first on, whose completion time falls within
 * the stretch's [start, end), unless presents were lost or the compositor changed.
 */
#include "observers/present_observer.h"

#include <vector>

void PresentObserver::AddFigures(const MeasuredStretch& stretch, CellResult& cell) {
    if (m_watch->Overflowed() || !stretch.sameCompositor)
        return;
    std::vector<PresentSample> presents;
    for (uint64_t i = m_first; i < m_watch->Count(); ++i)
        if (m_watch->At(i).ustNs >= stretch.start && m_watch->At(i).ustNs < stretch.end)
            presents.push_back(m_watch->At(i));
    cell.present = PresentFiguresOf(presents, stretch.drawn);
}
