/*
 * Turns a cell's frame rows into CSV text in the column order of FramesCsvHeader, each row
 * prefixed with the cell number, run, update mode and rate. Absolute times become seconds from
 * originNs and spans become milliseconds. A missing value is written as an empty field.
 */
#include "reports/frames_csv.h"

#include "reports/text_table.h"

#include <optional>

namespace {

// Nine decimals of seconds and six decimals of milliseconds both resolve one nanosecond.
constexpr double kNanosecondsPerS = 1e9, kNanosecondsPerMs = 1e6;
constexpr int kSecondsDecimals = 9, kMsDecimals = 6;

std::string Seconds(const std::optional<int64_t>& at, int64_t origin) {
    return at ? Figure(double(*at - origin) / kNanosecondsPerS, kSecondsDecimals) : "";
}

std::string Ms(const std::optional<int64_t>& ns) {
    return ns ? Figure(double(*ns) / kNanosecondsPerMs, kMsDecimals) : "";
}

// The span from `from` to `at`, or nothing when at is unknown. For example, a frame drawn 1500000
// ns after its tick gives 1.500000 ms.
std::optional<int64_t> Since(const std::optional<int64_t>& at, int64_t from) {
    return at ? std::optional(*at - from) : std::nullopt;
}

} // namespace

std::string FramesCsvHeader() {
    return "cell,run,update_mode,rate,frame,tick_s,present_s,drawn_s,shown_s,viewer_s,"
           "ms_between_ticks,ms_between_shown,ms_until_drawn,ms_until_shown,dropped\n";
}

std::string FramesCsvRows(const FramesCell& cell, std::span<const FrameRow> rows,
                          int64_t originNs) {
    // The names come from the window's lists: none holds a comma or a quote.
    const std::string prefix = std::to_string(cell.cell) + "," + std::to_string(cell.run) + "," +
                               cell.updateMode + "," + std::to_string(cell.rate) + ",";
    std::string text;
    // lastTick starts empty on each call, so the first row's ms_between_ticks is empty. Rows from
    // separate calls are never linked.
    std::optional<int64_t> lastTick;
    for (const FrameRow& r : rows) {
        // dropped is written as "1", "0", or an empty field when unknown.
        text += prefix + std::to_string(r.frame) + "," + Seconds(r.tick, originNs) + "," +
                Seconds(r.present, originNs) + "," + Seconds(r.drawn, originNs) + "," +
                Seconds(r.shown, originNs) + "," + Seconds(r.viewer, originNs) + "," +
                Ms(lastTick ? std::optional(r.tick - *lastTick) : std::nullopt) + "," +
                Ms(r.sinceShownNs) + "," + Ms(Since(r.drawn, r.tick)) + "," +
                Ms(Since(r.shown, r.tick)) + "," + (r.dropped ? (*r.dropped ? "1" : "0") : "") + "\n";
        lastTick = r.tick;
    }
    return text;
}
