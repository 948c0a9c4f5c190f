/*
 * Marks the watch at the stretch's start; its end asks whether it was hidden since.
 */
#include "observers/visibility_observer.h"

void VisibilityObserver::StretchEnds(CellResult& cell) {
    cell.obscured = m_watch->HiddenSince(m_start);
}
