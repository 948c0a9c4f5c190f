#pragma once
// The cell's figures on a remote client's own display: its repaints of the paint box
// matched to the window's presents, once the box was found there.
#include "observers/cell_observer.h"
#include "observers/client_screen.h"

#include <memory>
#include <string>

class ClientObserver : public CellObserver {
public:
    // display: the client's, as the figures name it.
    ClientObserver(std::string display, std::unique_ptr<ClientScreen> screen)
        : m_display(std::move(display)), m_screen(std::move(screen)) {}
    void AddFigures(const MeasuredStretch& stretch, CellResult& cell) override;
    int64_t ResidentKib() const override { return m_screen->ResidentKib(); }
    bool Searching() const override { return !m_screen->FoundAt(); }

private:
    std::string m_display;
    std::unique_ptr<ClientScreen> m_screen;
};
