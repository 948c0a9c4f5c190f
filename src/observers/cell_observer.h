#pragma once
// What the sweep's driver asks of each observer of a cell, knowing none in detail: it is
// told as the measured stretch starts and as it ends, then adds its figures to the cell's,
// given the stretch as the driver measured it; it names its measuring memory, and whether
// it is still searching for the paint box. An observer starts watching as it is made.
#include "figures/frame_identity.h"
#include "figures/results.h"

#include <cstdint>
#include <optional>
#include <span>

// The frame log's records of a stretch: the presents and the ticks of the frames.
struct LoggedFrames {
    std::span<const PresentRecord> presents;
    FrameTicks ticks;
};

// The measured stretch, as the driver gives it at the cell's end.
struct MeasuredStretch {
    int64_t start = 0, end = 0; // monotonic ns
    int32_t frames = 0;         // the window's, rendered in it
    bool drained = true;        // a link's backlog had passed as it started
    bool sameCompositor = true; // no compositor came or went in the cell
    // The whole-frame copies the server drew in it, monotonic ns; empty when not watched.
    std::span<const int64_t> drawn;
    // What the frame log holds of the cell, where it kept every frame and present.
    std::optional<LoggedFrames> logged;
};

class CellObserver {
public:
    virtual ~CellObserver() = default;
    CellObserver() = default;
    CellObserver(const CellObserver&) = delete;
    CellObserver& operator=(const CellObserver&) = delete;

    // The measured stretch starts now.
    virtual void StretchStarts() {}
    // The stretch has just ended: what holds only now, read into the cell's figures before
    // the driver waits for the server's last reports.
    virtual void StretchEnds(CellResult&) {}
    // Its figures of the stretch, after the driver's own.
    virtual void AddFigures(const MeasuredStretch&, CellResult&) {}
    // Its buffers' resident memory, which the cell's peak is counted without.
    virtual int64_t ResidentKib() const { return 0; }
    // Whether it has not found the paint box yet: the stretch waits for it, to a bound.
    virtual bool Searching() const { return false; }
};
