/*
 * Runs the frame log as the renderer's frame observer: the constructor registers OnFrame and the
 * destructor clears the registration. OnFrame stores each rendered frame's tick and each present's
 * time into arrays sized at construction. It also paints each frame's number into the frame as its
 * markers.
 */
#include "sweep/frame_log.h"

#include "figures/frame_marker.h"
#include "platform/bitmap.h"
#include "platform/sysutils.h"
#include "sweep/marker_painter.h"

FrameLog::FrameLog(uint64_t first, size_t frames, size_t presents, TMarkers markers)
    : m_first(first), m_next(first), m_markers(markers), m_ticks(frames), m_presents(presents) {
    SetFrameObserver(OnFrame, this);
}

FrameLog::~FrameLog() {
    SetFrameObserver(nullptr, nullptr);
}

FrameTicks FrameLog::Ticks() const {
    // This is the number of frames rendered so far, capped at the tick array's room, since
    // overflowing frames were not stored.
    const size_t rendered = size_t(m_next - m_first);
    return {m_first, {m_ticks.Data(), rendered < m_ticks.Size() ? rendered : m_ticks.Size()}};
}

std::span<const PresentRecord> FrameLog::Presents() const {
    return {m_presents.Data(), m_presentCount};
}

int64_t FrameLog::ResidentKib() const {
    return m_ticks.ResidentKib() + m_presents.ResidentKib();
}

void FrameLog::OnFrame(void* self, TFrameEvent event) noexcept {
    auto& log = *static_cast<FrameLog*>(self);
    if (event == TFrameEvent::Presented) {
        if (log.m_presentCount < log.m_presents.Size())
            log.m_presents[log.m_presentCount++] = {MonotonicNanoseconds(), log.m_next - 1};
        else
            log.m_overflowed = true;
        return;
    }
    const uint64_t frame = log.m_next++;
    // The offset from the first number is unsigned. Past the array's room, a frame still takes a
    // number and its markers but stores no tick.
    if (frame - log.m_first < log.m_ticks.Size())
        log.m_ticks[size_t(frame - log.m_first)] = log.m_tick;
    else
        log.m_overflowed = true;
    // The tick is cleared so that a frame rendered without a fresh Tick call stores 0.
    log.m_tick = 0;
    // The marker is painted after the number is taken, so it carries this frame's number. Nothing
    // is painted where the frame has no room for it.
    if (const auto place = BottomMarker(FrameWidth, FrameHeight))
        PaintMarker(FrameBitmap->Canvas(), *place, frame);
    if (log.m_markers == TMarkers::BottomAndTop)
        if (const auto place = TopMarker(FrameWidth, FrameHeight))
            PaintMarker(FrameBitmap->Canvas(), *place, frame);
}
