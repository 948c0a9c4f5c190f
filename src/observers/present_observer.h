#pragma once
// The cell's figures of the compositor's presents to the screen: those completed within
// the measured stretch, beside the copies the server drew. None when presents went
// unkept or the compositor changed in the cell.
#include "observers/counting_observer.h"
#include "observers/present_watch.h"

class PresentObserver : public CountingObserver<PresentWatch> {
public:
    using CountingObserver::CountingObserver;
    void AddFigures(const MeasuredStretch& stretch, CellResult& cell) override;
};
