#pragma once
// The cell's figures on a Wayland compositor's output: its copies of the paint box
// matched to the window's presents, once the box was found there and while the output
// could be read.
#include "observers/cell_observer.h"
#include "observers/output_watch.h"

#include <memory>

class OutputObserver : public CellObserver {
public:
    explicit OutputObserver(std::unique_ptr<OutputWatch> watch) : m_watch(std::move(watch)) {}
    void AddFigures(const MeasuredStretch& stretch, CellResult& cell) override;
    int64_t ResidentKib() const override { return m_watch->ResidentKib(); }
    bool Searching() const override { return !m_watch->FoundAt(); }

private:
    std::unique_ptr<OutputWatch> m_watch;
};
