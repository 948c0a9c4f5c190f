#pragma once
// The sweep's record of the frames it renders and presents, as the renderer's frame
// observer: each frame rendered gets the next number, drawn into it as its marker (when
// the frame has room for one), and the time of the tick it was rendered on; each present
// (a paint, an update or a direct copy) gets its time and the number of the frame it
// copied. Storage is mapped before the cell; nothing is allocated per frame.
#include "figures/frame_identity.h"
#include "figures/mapped_pages.h"
#include "waveform/renderer.h"

#include <cstdint>
#include <span>

// Which markers each frame carries: the bottom one always; the top one too where a
// picture of the frame is checked for tearing (sweep/frame_marker.h).
enum class TMarkers { Bottom, BottomAndTop };

class FrameLog {
public:
    // Numbers frames from first on (above 0: 0 is no frame); room for so many of each.
    FrameLog(uint64_t first, size_t frames, size_t presents, TMarkers markers = TMarkers::Bottom);
    ~FrameLog();
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    // The frame clock's tick whose handler runs next, in monotonic nanoseconds.
    void Tick(int64_t now) noexcept { m_tick = now; }
    // The number the next frame rendered gets.
    uint64_t Next() const { return m_next; }
    FrameTicks Ticks() const;
    std::span<const PresentRecord> Presents() const;
    // Whether frames or presents came past the room for them and were not kept.
    bool Overflowed() const { return m_overflowed; }
    int64_t ResidentKib() const;

private:
    static void OnFrame(void* self, TFrameEvent event) noexcept;

    uint64_t m_first, m_next;
    TMarkers m_markers;
    int64_t m_tick = 0; // of the tick not yet rendered on, or 0
    MappedArray<int64_t> m_ticks;
    MappedArray<PresentRecord> m_presents;
    size_t m_presentCount = 0;
    bool m_overflowed = false;
};
