#pragma once
// A cell's screen figures from what the screen watch read back and what the window
// presented: which frame each repaint of the screen over the paint box showed, by the
// number its marker carries, and how evenly the frames shown came (figures/frame_pacing.h).
// Times are monotonic nanoseconds. No display, no toolkit.
//
// A repaint shows at most one new frame. One whose marker was read shows that frame; one
// that was not read (the next came before its pixels could be read, or they held no whole
// marker) may have shown one frame presented before it that lies between the frames the
// reads around it showed; with no read after it, nothing is known of it. A frame is
// dropped only where the screen provably never showed it: fewer repaints came between two
// reads than frames were presented between them.
// Frames after the last one read are still on their way at the cell's end and are left
// out of the dropped.
#include "figures/frame_identity.h"
#include "figures/results.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

constexpr int32_t kFrameUnread = -1;

// One repaint of the screen over the paint box. No member defaults: kept in mapped storage.
struct ScreenUpdate {
    int64_t at;    // its report
    int32_t frame; // the marker's number read after it, or kFrameUnread
};

// The cell's updates by number, [first, end), where the watch's stream was stamped at the
// cell's ends: the server's order places them, however late the watch read them. Without
// it, an update is the cell's when it was reported in [from, to).
struct UpdateNumbers {
    uint64_t first, end;
};

// The first read of each frame read in the cell, in order of frame.
std::vector<FrameAt> FirstShowings(std::span<const ScreenUpdate> updates,
                                   std::span<const PresentRecord> presents,
                                   const FrameTicks& ticks, int64_t from, int64_t to,
                                   std::optional<UpdateNumbers> numbered = std::nullopt);

// updates: since the first present of presents, in order; the cell's are those numbered,
// else those reported in [from, to). Rates are over [from, to). Absent when from >= to,
// and when frames were presented in the cell but the root was not once repainted over
// them: the window is then not on the root's framebuffer, and the screen is not one the
// watch can see.
std::optional<ScreenFigures> ScreenFiguresOf(std::span<const ScreenUpdate> updates,
                                             std::span<const PresentRecord> presents,
                                             const FrameTicks& ticks, int64_t from, int64_t to,
                                             std::optional<UpdateNumbers> numbered = std::nullopt);

// The figures with each repaint of the cell that showed a new frame (read, or unread and
// taken as the next frame presented), in order: the showings the intervals run between.
struct ScreenReading {
    ScreenFigures figures;
    std::vector<FrameAt> shown;
};
std::optional<ScreenReading> ReadScreen(std::span<const ScreenUpdate> updates,
                                        std::span<const PresentRecord> presents,
                                        const FrameTicks& ticks, int64_t from, int64_t to,
                                        std::optional<UpdateNumbers> numbered = std::nullopt);
