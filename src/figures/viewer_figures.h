#pragma once
// A cell's figures at a VNC viewer, from the updates it received and what the window
// presented. Each update over the paint box carries, once applied to the viewer's
// picture, the numbers of the frame's two markers (top and bottom); where both were read
// and differ, the picture holds parts of two frames: the update is torn. Times are
// monotonic nanoseconds. No display, no toolkit.
#include "figures/frame_identity.h"
#include "figures/results.h"
#include "figures/screen_figures.h"

#include <cstdint>
#include <optional>
#include <span>

// One framebuffer update over the paint box. No member defaults: kept in mapped storage.
struct ViewerUpdate {
    int64_t at;          // when it had all arrived and was applied
    int32_t top, bottom; // the markers' numbers read after it, or kFrameUnread
};

// What an update's two markers say: torn, or the frame it shows (kFrameUnread when
// neither marker was read; one read marker alone gives its frame).
struct ViewerReading {
    bool torn = false;
    int32_t frame = kFrameUnread;
};
ViewerReading ReadMarkers(int32_t top, int32_t bottom);

// updates: since the first present of presents, in order; those received in [from, to)
// are the cell's. A torn update shows no frame. Absent when from >= to.
std::optional<ViewerFigures> ViewerFiguresOf(std::span<const ViewerUpdate> updates,
                                             std::span<const PresentRecord> presents,
                                             const FrameTicks& ticks, int64_t from, int64_t to);
