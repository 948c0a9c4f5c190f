#pragma once
// What the sweep knows of each frame by its number: the tick it was rendered on and each
// time it was presented (handed to the X server to copy onto the paint box). From these,
// the latency of the copies the X server reported: the n-th whole-frame copy of the
// paint box is the n-th present, and its latency runs from that frame's tick to the
// copy's report, however many ticks later that is. A copy reported before the present it
// would be is none of the presents' (the toolkit repainted the panel) and is passed over. Times are
// monotonic nanoseconds. No display, no toolkit.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// One present: when, and which frame. No member defaults: kept in mapped storage.
struct PresentRecord {
    int64_t at;
    uint64_t frame;
};

// The tick of each frame rendered from frame number first on; 0 for a frame rendered
// outside a tick (the window resized, a list changed).
struct FrameTicks {
    uint64_t first = 0;
    std::span<const int64_t> at;
    std::optional<int64_t> Of(uint64_t frame) const {
        if (frame < first || frame - first >= at.size() || at[frame - first] == 0)
            return std::nullopt;
        return at[frame - first];
    }
};

// copies: the report times of the whole-frame copies since before the first present of
// presents, in order. For each copy reported in [from, to) that has its present
// and whose frame has a tick: the latency in ms, sorted.
std::vector<double> IdentityLatencies(std::span<const int64_t> copies,
                                      std::span<const PresentRecord> presents,
                                      const FrameTicks& ticks, int64_t from, int64_t to);

// A frame and a time: the report of its copy, or of the repaint that first showed it.
struct FrameAt {
    uint64_t frame;
    int64_t at;
};

// The copies as IdentityLatencies matches them to presents, in order, each with its frame.
std::vector<FrameAt> MatchedCopies(std::span<const int64_t> copies,
                                   std::span<const PresentRecord> presents);

// A frame is copied before the screen can show it. Copies matched by order slip by whole
// frames when presents went without a copy (the window not yet on the screen): whether,
// over the frames the screen showed (seen, each frame's first showing, in order), a
// frame's matched copy comes after its showing by more than the two watches' reports of
// one drawing can differ, for half of them or more. Not when no frame is in both.
bool CopiesSlipped(std::span<const FrameAt> copies, std::span<const FrameAt> seen);
