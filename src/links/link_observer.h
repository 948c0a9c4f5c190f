#pragma once
// The cell's figures over a link, from its meter: what passed the link in the measured
// stretch, read at the stretch's start and once the cell's other figures are made.
#include "links/link_meter.h"
#include "observers/cell_observer.h"

class LinkObserver : public CellObserver {
public:
    explicit LinkObserver(LinkMeter& meter) : m_meter(meter) {}
    void StretchStarts() override { m_meter.Start(); }
    void AddFigures(const MeasuredStretch& stretch, CellResult& cell) override;

private:
    LinkMeter& m_meter;
};
