#pragma once
// The cell's figure of the paint box's visibility: whether it was covered or off the
// screen at the measured stretch's start or at any look during it.
#include "observers/cell_observer.h"
#include "observers/visibility_watch.h"

#include <memory>

class VisibilityObserver : public CellObserver {
public:
    explicit VisibilityObserver(std::unique_ptr<VisibilityWatch> watch)
        : m_watch(std::move(watch)) {}
    void StretchStarts() override { m_start = m_watch->Now(); }
    void StretchEnds(CellResult& cell) override;

private:
    std::unique_ptr<VisibilityWatch> m_watch;
    VisibilityWatch::Mark m_start{};
};
