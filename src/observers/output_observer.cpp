/*
 * Fills a cell's output figures from an OutputWatch, but only when its store never overflowed and
 * the stretch has a log of presents to match.
 */
#include "observers/output_observer.h"

#include "figures/output_figures.h"

void OutputObserver::AddFigures(const MeasuredStretch& stretch, CellResult& cell) {
    if (m_watch->Overflowed() || !stretch.logged)
        return;
    // Once the output proved unreadable, the figures get no found time.
    cell.output = OutputFiguresOf(m_watch->Name(), m_watch->RefreshHz(), m_watch->Updates(),
                                  m_watch->Unreadable() ? std::nullopt : m_watch->FoundAt(),
                                  stretch.logged->presents, stretch.logged->ticks, stretch.start,
                                  stretch.end);
}
