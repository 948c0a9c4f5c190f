#pragma once
// Each frame of a cell on record: when it was ticked, presented, drawn by the X server,
// shown on the screen and received by a viewer, from the cell's frame log and watches
// once the cell is over. Times are monotonic nanoseconds. No display, no toolkit.
#include "figures/frame_identity.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct FrameRow {
    uint64_t frame = 0;
    int64_t tick = 0;
    std::optional<int64_t> present, drawn; // its first present, and that present's copy
    std::optional<int64_t> shown;          // the screen's first showing of it in the cell
    std::optional<int64_t> sinceShownNs;   // from the showing before, in the cell
    std::optional<int64_t> viewer;         // the viewer's first update showing it
    // Whether the screen showed a later frame and never this one; absent when unwatched.
    std::optional<bool> dropped;
};

// What the cell's watches saw, each list in order of frame; a watch that did not watch
// is absent. copies: as MatchedCopies gives them; shown: as ReadScreen gives them.
struct FrameSightings {
    std::span<const FrameAt> copies;
    std::optional<std::span<const FrameAt>> shown, viewer;
};

// A row for every frame of ticks whose tick lies in [from, to), in order.
std::vector<FrameRow> FrameRowsOf(const FrameTicks& ticks, std::span<const PresentRecord> presents,
                                  const FrameSightings& seen, int64_t from, int64_t to);
