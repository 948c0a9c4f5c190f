#pragma once
// A cell's screen figures from what the screen watch read back and what the window
// presented: which frame each repaint of the screen over the paint box showed, by the
// number its marker carries. Times are monotonic nanoseconds. No display, no toolkit.
//
// A frame counts as shown only where its marker was read from the screen. An update is
// unread when the next one came before its pixels could be read (the read then shows the
// later one) or when they held no whole marker. A frame presented in the cell is dropped
// when it was never read but a later frame was; frames after the last one read are still
// on their way at the cell's end and are left out.
#include "figures/frame_identity.h"
#include "figures/results.h"

#include <cstdint>
#include <optional>
#include <span>

constexpr int32_t kFrameUnread = -1;

// One repaint of the screen over the paint box. No member defaults: kept in mapped storage.
struct ScreenUpdate {
    int64_t at;    // its report
    int32_t frame; // the marker's number read after it, or kFrameUnread
};

// updates: since the first present of presents, in order; those reported in [from, to)
// are the cell's. Absent when from >= to, and when frames were presented in the cell but
// the root was not once repainted over them: the window is then not on the root's
// framebuffer, and the screen is not one the watch can see.
std::optional<ScreenFigures> ScreenFiguresOf(std::span<const ScreenUpdate> updates,
                                             std::span<const PresentRecord> presents,
                                             const FrameTicks& ticks, int64_t from, int64_t to);
