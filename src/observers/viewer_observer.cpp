/*
 * Turns the VNC viewer's updates since the stretch's start into the cell's viewer figures, and
 * reports on stderr, once, that the viewer stopped.
 */
#include "observers/viewer_observer.h"

#include <cstdio>

std::optional<std::vector<ViewerUpdate>> ViewerObserver::Received() const {
    if (m_watch->Lost())
        return std::nullopt;
    return m_watch->UpdatesSince(m_first);
}

void ViewerObserver::AddFigures(const MeasuredStretch& stretch, CellResult& cell) {
    // A viewer that lost its server or its count measured less than the cell.
    if (stretch.logged)
        if (const auto updates = Received())
            cell.viewer = ViewerFiguresOf(*updates, stretch.logged->presents, stretch.logged->ticks,
                                          stretch.start, stretch.end);
    // m_lossSaid limits the message to the first cell that finds the viewer lost; Received gives
    // nothing then, so the cell keeps no viewer figures.
    if (m_watch->Lost() && !m_lossSaid) {
        std::fprintf(stderr, "tamrix-sweep: the VNC viewer stopped: %s\n",
                     m_watch->LostReason().c_str());
        m_lossSaid = true;
    }
}
