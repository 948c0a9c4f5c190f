#include "figures/screen_figures.h"

#include "figures/frame_marker.h"
#include "figures/frame_pacing.h"
#include "figures/tick_statistics.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace {

constexpr double kNanosecondsPerMs = 1e6;
constexpr double kNanosecondsPerS = 1e9;

bool OfTheCell(std::span<const ScreenUpdate> updates, size_t i, int64_t from, int64_t to,
               const std::optional<UpdateNumbers>& numbered) {
    if (numbered)
        return i >= numbered->first && i < numbered->end;
    return updates[i].at >= from && updates[i].at < to;
}
constexpr uint64_t kNoBound = std::numeric_limits<uint64_t>::max();

struct Percentiles {
    std::optional<double> median, p99;
};
Percentiles Of(std::vector<double> values) {
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return {Percentile(values, 50), Percentile(values, 99)};
}

// A frame the window presented, once however often it was presented.
struct Presented {
    uint64_t frame;
    int64_t firstAt;
    bool shown = false; // read, or possibly shown by a repaint that was not read
};

std::vector<Presented> DistinctFrames(std::span<const PresentRecord> presents) {
    std::vector<Presented> frames;
    for (const PresentRecord& p : presents)
        if (frames.empty() || p.frame > frames.back().frame)
            frames.push_back({p.frame, p.at});
    return frames;
}

// The whole number of the frame each update's read showed.
std::vector<std::optional<uint64_t>> ReadFrames(std::span<const ScreenUpdate> updates,
                                                std::span<const PresentRecord> presents,
                                                const FrameTicks& ticks) {
    std::vector<std::optional<uint64_t>> frames;
    frames.reserve(updates.size());
    size_t presented = 0; // presents before the update being looked at
    for (const ScreenUpdate& u : updates) {
        while (presented < presents.size() && presents[presented].at < u.at)
            ++presented;
        // The frame on the screen was presented before the update was reported; frames
        // of before the log are numbered below its first.
        const uint64_t latest =
            presented > 0 ? presents[presented - 1].frame : (ticks.first > 0 ? ticks.first - 1 : 0);
        frames.push_back(u.frame == kFrameUnread ? std::nullopt
                                                 : UnwrapFrame(uint16_t(u.frame), latest));
    }
    return frames;
}

// For each update, the next frame after it that a read showed for the first time: an
// unread update can only have shown a frame below it.
std::vector<uint64_t> NextFirstRead(const std::vector<std::optional<uint64_t>>& read) {
    std::vector<bool> first(read.size(), false);
    std::optional<uint64_t> highest;
    for (size_t i = 0; i < read.size(); ++i)
        if (read[i] && (!highest || *read[i] > *highest)) {
            first[i] = true;
            highest = read[i];
        }
    std::vector<uint64_t> bound(read.size(), kNoBound);
    uint64_t next = kNoBound;
    for (size_t i = read.size(); i-- > 0;) {
        bound[i] = next;
        if (first[i])
            next = *read[i];
    }
    return bound;
}

} // namespace

std::vector<FrameAt> FirstShowings(std::span<const ScreenUpdate> updates,
                                   std::span<const PresentRecord> presents,
                                   const FrameTicks& ticks, int64_t from, int64_t to,
                                   std::optional<UpdateNumbers> numbered) {
    const std::vector<std::optional<uint64_t>> read = ReadFrames(updates, presents, ticks);
    std::vector<FrameAt> first;
    std::optional<uint64_t> highest;
    for (size_t i = 0; i < updates.size(); ++i) {
        if (!read[i] || (highest && *read[i] <= *highest))
            continue;
        highest = read[i];
        if (OfTheCell(updates, i, from, to, numbered))
            first.push_back({*read[i], updates[i].at});
    }
    return first;
}

std::optional<ScreenFigures> ScreenFiguresOf(std::span<const ScreenUpdate> updates,
                                             std::span<const PresentRecord> presents,
                                             const FrameTicks& ticks, int64_t from, int64_t to,
                                             std::optional<UpdateNumbers> numbered) {
    std::optional<ScreenReading> reading =
        ReadScreen(updates, presents, ticks, from, to, numbered);
    if (!reading)
        return std::nullopt;
    return reading->figures;
}

std::optional<ScreenReading> ReadScreen(std::span<const ScreenUpdate> updates,
                                        std::span<const PresentRecord> presents,
                                        const FrameTicks& ticks, int64_t from, int64_t to,
                                        std::optional<UpdateNumbers> numbered) {
    if (from >= to)
        return std::nullopt;
    const std::vector<std::optional<uint64_t>> read = ReadFrames(updates, presents, ticks);
    const std::vector<uint64_t> bound = NextFirstRead(read);
    std::vector<Presented> frames = DistinctFrames(presents);
    const auto indexOf = [&](uint64_t frame) {
        return size_t(std::lower_bound(frames.begin(), frames.end(), frame,
                                       [](const Presented& p, uint64_t f) { return p.frame < f; }) -
                      frames.begin());
    };
    std::vector<double> latencies, intervals;
    ScreenReading reading;
    std::vector<ShownFrame> changes; // in the cell: each new frame shown, with its tick
    std::optional<uint64_t> highest;   // of the frames read
    std::optional<int64_t> lastChange; // in the cell: the last update that showed a new frame
    size_t next = 0;                   // frames below it are shown or passed by
    int screenUpdates = 0, firstRead = 0, carried = 0, repeated = 0, unread = 0;
    for (size_t i = 0; i < updates.size(); ++i) {
        const ScreenUpdate& u = updates[i];
        const bool inCell = OfTheCell(updates, i, from, to, numbered);
        screenUpdates += inCell;
        std::optional<uint64_t> showedNew; // the new frame it showed
        if (!read[i]) {
            unread += inCell;
            // The earliest frame it could have shown, which leaves later ones to the rest;
            // only between two reads, which say what it could have been.
            if (bound[i] != kNoBound && next < frames.size() && frames[next].frame < bound[i] &&
                frames[next].firstAt < u.at) {
                showedNew = frames[next].frame;
                frames[next++].shown = true;
                carried += inCell;
            }
        } else if (!highest || *read[i] > *highest) {
            const uint64_t frame = *read[i];
            highest = frame;
            // A frame of the cell before, late to the screen (a remote client's lag): not
            // one this cell showed.
            if (frame < ticks.first)
                continue;
            next = indexOf(frame);
            if (next < frames.size() && frames[next].frame == frame)
                frames[next++].shown = true;
            showedNew = frame;
            firstRead += inCell;
            if (const auto tick = ticks.Of(frame); tick && inCell)
                latencies.push_back(double(u.at - *tick) / kNanosecondsPerMs);
        } else {
            repeated += inCell; // the same frame again, or an older one shown again
        }
        if (showedNew && inCell) {
            if (lastChange)
                intervals.push_back(double(u.at - *lastChange) / kNanosecondsPerMs);
            lastChange = u.at;
            changes.push_back({ticks.Of(*showedNew).value_or(0), u.at});
            reading.shown.push_back({*showedNew, u.at});
        }
    }
    // Frames presented and not one repaint of the root over them: the window is not on the
    // root's framebuffer (xpra draws it off-screen, an unmapped window nowhere), so what
    // reaches the screen is out of the watch's sight.
    const bool presentedInCell = std::any_of(presents.begin(), presents.end(), [&](const auto& p) {
        return p.at >= from && p.at < to;
    });
    if (screenUpdates == 0 && presentedInCell)
        return std::nullopt;
    ScreenFigures& figures = reading.figures;
    const double seconds = double(to - from) / kNanosecondsPerS;
    figures.updatesPerS = screenUpdates / seconds;
    figures.readPerS = firstRead / seconds;
    figures.shownPerS = (firstRead + carried) / seconds;
    figures.repeatedPerS = repeated / seconds;
    figures.unreadPerS = unread / seconds;

    int decided = 0, dropped = 0;
    for (const Presented& p : frames) {
        if (p.firstAt < from || p.firstAt >= to || !highest || p.frame > *highest)
            continue;
        ++decided;
        dropped += !p.shown;
    }
    if (decided > 0)
        figures.droppedPercent = 100.0 * dropped / decided;
    figures.pacing = PacingOf(intervals);
    figures.animationError = AnimationErrorOf(changes);
    const Percentiles interval = Of(std::move(intervals));
    figures.intervalMedianMs = interval.median;
    figures.intervalP99Ms = interval.p99;
    const Percentiles latency = Of(std::move(latencies));
    figures.latencyMedianMs = latency.median;
    figures.latencyP99Ms = latency.p99;
    return reading;
}
