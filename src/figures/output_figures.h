#pragma once
// A cell's figures at a Wayland compositor's output, from the copies of the output that
// changed over the paint box and what the window presented: the screen's arithmetic
// (sweep/screen_figures.h), each copy taken for a repaint at its `ready` time, a copy
// whose two markers disagree for one whose frame was not read. No display, no toolkit.
#include "figures/frame_identity.h"
#include "figures/results.h"
#include "figures/viewer_figures.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// foundAt: when the paint box was found on the output (monotonic ns), or nothing; found
// after from, it was not followed over [from, to) and the figures are absent.
OutputFigures OutputFiguresOf(const std::string& name, std::optional<double> refreshHz,
                              std::span<const ViewerUpdate> copies, std::optional<int64_t> foundAt,
                              std::span<const PresentRecord> presents, const FrameTicks& ticks,
                              int64_t from, int64_t to);

// The line naming the output watched: "sway, output HEADLESS-1, 60 Hz".
std::string OutputText(const std::optional<std::string>& compositor, const std::string& name,
                       std::optional<double> refreshHz);
