#pragma once
// The driver's arithmetic on a cell's readings, kept apart from the readings so that it can
// be checked without a display: which drawings the X server reported are copies of the
// whole frame, and the CPU time per frame.
#include "figures/results.h"
#include "platform/geometry.h"

#include <cstdint>
#include <optional>

// Whether a drawing covers the whole frame where the paint box shows it, both in window
// pixels. A copy may come merged with the box's bevels, so larger is still the frame; the
// bevels or the read-outs' text alone are not.
bool IsWholeFrameCopy(const TRect& drawn, const TRect& frame);

// CPU time per frame in µs; nothing without frames, or when the time used is below what
// its source can show (a zero read from a coarse clock is no measurement).
std::optional<double> CpuPerFrameUs(int64_t usedNs, int64_t resolutionNs, int32_t frames);

// A cell whose paint box changed size while measured: whole-frame copies were matched to
// one size and the markers looked for at one place, so every figure built on them goes.
void LeaveOutFrameSizedFigures(CellResult& cell);
