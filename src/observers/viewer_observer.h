#pragma once
// The cell's figures of the sweep's VNC viewer: the updates it received in the measured
// stretch, matched to the window's presents. A viewer that lost its server says so once,
// and its cells have no figures from then on.
#include "observers/counting_observer.h"
#include "observers/vnc_viewer.h"

#include <optional>
#include <vector>

class ViewerObserver : public CountingObserver<VncViewer> {
public:
    using CountingObserver::CountingObserver;
    void AddFigures(const MeasuredStretch& stretch, CellResult& cell) override;
    // The updates since the stretch's start; nothing when the viewer lost its server or
    // some of them.
    std::optional<std::vector<ViewerUpdate>> Received() const;

private:
    bool m_lossSaid = false;
};
