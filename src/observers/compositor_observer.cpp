/*
 * Turns a CompositorWatch's count of owner changes into the yes-or-no flag on a cell's path.
 */
#include "observers/compositor_observer.h"

#include <stdexcept>

std::unique_ptr<CompositorObserver> CompositorObserver::IfWatchable(const std::string& display) {
    try {
        // Only std::runtime_error, which the watch raises for an unreachable display or a server
        // without XFixes, yields no observer; other exceptions pass on.
        return std::make_unique<CompositorObserver>(std::make_unique<CompositorWatch>(display));
    } catch (const std::runtime_error&) {
        return nullptr;
    }
}

void CompositorObserver::StretchEnds(CellResult& cell) {
    // A cell without a path is left as it is.
    if (cell.path)
        cell.path->compositorChanged = m_watch->Changes() > 0;
}
