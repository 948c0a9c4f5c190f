#pragma once
// The cell's path marked when the compositor came, went or was replaced in it, from the
// cell's set-up on: its presents then describe part of the cell only.
#include "observers/cell_observer.h"
#include "observers/compositor_watch.h"

#include <memory>
#include <string>

class CompositorObserver : public CellObserver {
public:
    // Nothing where the display cannot be watched (a server without XFixes): whether the
    // compositor changed then stays unknown.
    static std::unique_ptr<CompositorObserver> IfWatchable(const std::string& display);
    explicit CompositorObserver(std::unique_ptr<CompositorWatch> watch)
        : m_watch(std::move(watch)) {}
    // Into the cell's path, which the driver gave it before.
    void StretchEnds(CellResult& cell) override;

private:
    std::unique_ptr<CompositorWatch> m_watch;
};
