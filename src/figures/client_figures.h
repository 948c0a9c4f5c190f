#pragma once
// A cell's figures at a remote client's own screen, from the repaints read there and what
// the window presented: the arithmetic of a VNC viewer's updates (sweep/viewer_figures.h),
// each repaint taken for an update. No display, no toolkit.
#include "figures/frame_identity.h"
#include "figures/results.h"
#include "figures/viewer_figures.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// foundAt: when the paint box was found on the client's screen (monotonic ns), or nothing;
// found after from, it was not followed over [from, to) and the figures are absent.
ClientFigures ClientFiguresOf(const std::string& display, std::span<const ViewerUpdate> repaints,
                              std::optional<int64_t> foundAt,
                              std::span<const PresentRecord> presents, const FrameTicks& ticks,
                              int64_t from, int64_t to);
