#pragma once
// A cell's figures that rest on frame identity, from its watches and its frame log: the
// latency of the window's copies (the n-th whole-frame copy is the n-th present; absent
// when that match slipped, its latency past the screen's) and what reached the screen.
#include "figures/cell_figures.h"
#include "figures/results.h"
#include "observers/damage_watch.h"
#include "observers/screen_watch.h"
#include "sweep/frame_log.h"

#include <optional>

struct IdentityFigures {
    std::optional<double> latencyMedianMs, latencyP99Ms;
    std::optional<ScreenFigures> screen;
};

// frame: the paint box in the window; [from, to): the measured stretch. The watches and
// the log must have started together, before the first present they hold. What a watch
// or the log could not keep whole is left absent.
// screenCell: the screen's updates of the cell by number, where its watch placed them.
IdentityFigures IdentityFiguresOf(const DamageWatch& damage, const ScreenWatch* screen,
                                  std::optional<UpdateNumbers> screenCell, const FrameLog& log,
                                  const TRect& frame, int64_t from, int64_t to);
