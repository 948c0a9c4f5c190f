/*
 * Passes the stretch's frames and drain state to the meter's Finish.
 */
#include "links/link_observer.h"

void LinkObserver::AddFigures(const MeasuredStretch& stretch, CellResult& cell) {
    cell.link = m_meter.Finish(stretch.frames, stretch.drained);
}
