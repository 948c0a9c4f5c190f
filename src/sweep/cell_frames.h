#pragma once
// Each frame of a cell on record (--frames), from its frame log and watches once the cell
// is over: the copies matched to presents by order, the screen's showings, the viewer's.
// What a watch or the log could not keep whole is left out (its times empty).
#include "figures/cell_figures.h"
#include "figures/frame_rows.h"
#include "observers/damage_watch.h"
#include "observers/screen_watch.h"
#include "figures/viewer_figures.h"
#include "sweep/frame_log.h"

#include <optional>
#include <vector>

// frame: the paint box in the window; [from, to): the measured stretch. screen may be null
// (not watched), screenCell its updates of the cell by number where it placed them;
// viewer: the viewer's updates from the stretch's start, or null.
std::vector<FrameRow> CellFrameRows(const DamageWatch& damage, const ScreenWatch* screen,
                                    std::optional<UpdateNumbers> screenCell,
                                    const std::vector<ViewerUpdate>* viewer, const FrameLog& log,
                                    const TRect& frame, int64_t from, int64_t to);
