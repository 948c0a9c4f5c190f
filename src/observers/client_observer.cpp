/*
 * Sets the cell's client figures from the screen watch's updates, matched to the logged presents
 * and ticks.
 */
#include "observers/client_observer.h"

#include "figures/client_figures.h"

void ClientObserver::AddFigures(const MeasuredStretch& stretch, CellResult& cell) {
    // No figures when the screen's store overflowed or the log kept nothing.
    if (m_screen->Overflowed() || !stretch.logged)
        return;
    cell.client = ClientFiguresOf(m_display, m_screen->Updates(), m_screen->FoundAt(),
                                  stretch.logged->presents, stretch.logged->ticks, stretch.start,
                                  stretch.end);
}
