#include "reports/report.h"

#include "figures/cell_runs.h"
#include "reports/csv_row.h"
#include "reports/printable_text.h"
#include "reports/report_columns.h"
#include "reports/sweep_warnings.h"
#include "reports/text_table.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <tuple>
#include <utility>

using Json = nlohmann::ordered_json;

namespace {

Json Optional(const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); }

// The names of a FramePacing's figures in the JSON, beside the members that hold them.
struct PacingKey {
    const char* key;
    double FramePacing::*field;
};
constexpr PacingKey kPacingKeys[] = {
    {"average_fps", &FramePacing::averageFps},
    {"low_1_percent_fps", &FramePacing::low1Fps},
    {"low_0_1_percent_fps", &FramePacing::low01Fps},
    {"percentile_1_fps", &FramePacing::percentile1Fps},
    {"percentile_0_1_fps", &FramePacing::percentile01Fps},
    {"stutter_frames_percent", &FramePacing::stutterFramesPercent},
    {"stutter_time_percent", &FramePacing::stutterTimePercent},
};

Json PacingJson(const std::optional<FramePacing>& pacing) {
    if (!pacing)
        return nullptr;
    Json j = Json::object();
    for (const PacingKey& k : kPacingKeys)
        j[k.key] = (*pacing).*k.field;
    return j;
}

Json AnimationErrorJson(const std::optional<AnimationError>& error) {
    if (!error)
        return nullptr;
    return {{"median", error->medianMs}, {"p99", error->p99Ms}};
}

Json ScreenJson(const std::optional<ScreenFigures>& screen) {
    if (!screen)
        return nullptr;
    const ScreenFigures& s = *screen;
    return {{"updates_per_s", s.updatesPerS},
            {"shown_per_s", s.shownPerS},
            {"read_per_s", s.readPerS},
            {"repeated_per_s", s.repeatedPerS},
            {"unread_per_s", s.unreadPerS},
            {"dropped_percent", Optional(s.droppedPercent)},
            {"interval_ms",
             {{"median", Optional(s.intervalMedianMs)}, {"p99", Optional(s.intervalP99Ms)}}},
            {"latency_ms",
             {{"median", Optional(s.latencyMedianMs)}, {"p99", Optional(s.latencyP99Ms)}}},
            {"pacing", PacingJson(s.pacing)},
            {"animation_error_ms", AnimationErrorJson(s.animationError)}};
}

Json ViewerJson(const std::optional<ViewerFigures>& viewer) {
    if (!viewer)
        return nullptr;
    const ViewerFigures& v = *viewer;
    return {{"updates_per_s", v.updatesPerS},
            {"shown_per_s", v.shownPerS},
            {"torn_per_s", v.tornPerS},
            {"latency_ms",
             {{"median", Optional(v.latencyMedianMs)}, {"p99", Optional(v.latencyP99Ms)}}}};
}

Json ClientJson(const std::optional<ClientFigures>& client) {
    if (!client)
        return nullptr;
    const ClientFigures& c = *client;
    return {{"display", c.display},
            {"frames_per_s", Optional(c.framesPerS)},
            {"shown_per_s", Optional(c.shownPerS)},
            {"torn_per_s", Optional(c.tornPerS)},
            {"latency_ms",
             {{"median", Optional(c.latencyMedianMs)}, {"p99", Optional(c.latencyP99Ms)}}}};
}

Json OutputJson(const std::optional<OutputFigures>& output) {
    if (!output)
        return nullptr;
    const OutputFigures& o = *output;
    return {{"name", o.name},
            {"refresh_hz", Optional(o.refreshHz)},
            {"frames_per_s", Optional(o.framesPerS)},
            {"shown_per_s", Optional(o.shownPerS)},
            {"dropped_percent", Optional(o.droppedPercent)},
            {"latency_ms",
             {{"median", Optional(o.latencyMedianMs)}, {"p99", Optional(o.latencyP99Ms)}}}};
}

Json LinkCellJson(const std::optional<LinkCell>& link) {
    if (!link)
        return nullptr;
    return {
        {"round_trip_ms",
         {{"median", Optional(link->roundTripMedianMs)}, {"p99", Optional(link->roundTripP99Ms)}}},
        {"bytes_per_frame",
         {{"to_server", Optional(link->bytesPerFrameToServer)},
          {"from_server", Optional(link->bytesPerFrameFromServer)}}},
        {"waits_per_s", link->waitsPerS},
        {"backlog_bytes", link->backlogBytes},
        {"drained", link->drained}};
}

Json TextOrNull(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

Json CompositorJson(const std::optional<CompositorInfo>& compositor) {
    if (!compositor)
        return nullptr;
    return {{"name", TextOrNull(compositor->name)},
            {"pid", compositor->pid ? Json(*compositor->pid) : Json(nullptr)}};
}

Json CellJson(const CellResult& c) {
    Json interval = nullptr;
    if (c.intervalMs)
        interval = {{"median", c.intervalMs->median},
                    {"p90", c.intervalMs->p90},
                    {"p99", c.intervalMs->p99},
                    {"max", c.intervalMs->max}};
    Json cell = {{"update_mode", c.updateMode},
            {"display_mode", c.displayMode},
            {"rate", c.rate},
            {"seconds", c.seconds},
            {"ticks_per_s", c.ticksPerS},
            {"frames_per_s", c.framesPerS},
            {"paints_per_s", c.paintsPerS},
            {"window_paints_per_s", c.windowPaintsPerS},
            {"drawn_per_s", Optional(c.drawnPerS)},
            {"drawn_pacing", PacingJson(c.drawnPacing)},
            {"paint_rate_hz", c.paintRateHz},
            {"load_percent", c.loadPercent},
            {"interval_ms", interval},
            {"late_ticks", c.lateTicks},
            {"latency_ms", {{"median", Optional(c.latencyMedianMs)}, {"p99", Optional(c.latencyP99Ms)}}},
            {"cpu_us_per_frame",
             {{"program", Optional(c.cpuProgramUs)}, {"x_server", Optional(c.cpuXServerUs)}}},
            {"peak_rss_kib", c.peakRssKib},
            {"measuring_kib", c.measuringKib},
            {"screen", ScreenJson(c.screen)},
            {"viewer", ViewerJson(c.viewer)},
            {"rate_run", Optional(c.rateRun)},
            {"missed_ticks", c.missedTicks ? Json(*c.missedTicks) : Json(nullptr)},
            {"obscured", c.obscured ? Json(*c.obscured) : Json(nullptr)},
            {"resized", c.resized ? Json(*c.resized) : Json(nullptr)},
            {"screen_resized", c.screenResized ? Json(*c.screenResized) : Json(nullptr)},
            {"present", c.present ? Json{{"vblank_hz", c.present->vblankHz},
                                         {"missed_vblanks", c.present->missedVblanks}}
                                  : Json(nullptr)},
            {"link", LinkCellJson(c.link)},
            {"client", ClientJson(c.client)},
            {"output", OutputJson(c.output)}};
    if (c.path) { // else unknown: not watched, or an older report
        cell["window_manager"] = TextOrNull(c.path->windowManager);
        cell["compositor"] = CompositorJson(c.path->compositor);
        cell["compositor_changed"] =
            c.path->compositorChanged ? Json(*c.path->compositorChanged) : Json(nullptr);
    }
    return cell;
}

// A cell with its runs (each without the cell's name) and each figure's spread over them.
Json CellWithRunsJson(const CellResult& c) {
    Json cell = CellJson(c);
    Json runs = Json::array();
    for (const CellResult& run : RunsOf(c)) {
        Json figures = CellJson(run);
        for (const char* name : {"update_mode", "display_mode", "rate"})
            figures.erase(name);
        if (run.side)
            figures["side"] = *run.side;
        if (run.started)
            figures["started"] = *run.started;
        runs.push_back(std::move(figures));
    }
    Json spread = Json::object();
    for (const FigureInfo* figure : RunFigures())
        if (const std::optional<RunSummary> s = FigureSpread(c, *figure))
            spread[figure->name] = {{"median", s->median},
                                    {"min", s->min},
                                    {"max", s->max},
                                    {"iqr", s->Iqr()},
                                    {"runs", FigureRuns(c, *figure).size()}};
    cell["runs"] = std::move(runs);
    cell["spread"] = std::move(spread);
    return cell;
}

Json LoadJson(const std::optional<LoadAverage>& load) {
    return load ? Json(*load) : Json(nullptr);
}

// The machine's keys added since the first reports.
void AddMachineFacts(Json& machine, const MachineInfo& m) {
    machine["display"] = TextOrNull(m.display);
    machine["refresh_hz"] = Optional(m.refreshHz);
    machine["window_manager"] = TextOrNull(m.windowManager);
    machine["wayland_output"] = TextOrNull(m.waylandOutput);
    if (m.compositorRecorded) // else unknown, as in the first reports
        machine["compositor"] = CompositorJson(m.compositor);
    machine["load_average"] = {{"start", LoadJson(m.loadStart)}, {"end", LoadJson(m.loadEnd)}};
}

// Reads a report's values, each checked for its type and range; a fault names the file
// and the place ("cells[2].rate").
class Reader {
public:
    explicit Reader(const std::string& file) : m_file(file) {}

    [[noreturn]] void Fault(const std::string& where, const std::string& what) const {
        throw ReportError("\"" + m_file + "\": " + where + " " + what);
    }
    const Json& At(const Json& j, const std::string& where, const char* key) const {
        if (!j.is_object())
            Fault(where, "is not an object");
        const auto found = j.find(key);
        if (found == j.end())
            Fault(Place(where, key), "is missing");
        return *found;
    }
    // Every figure of a report is a count, a time or a rate: finite and not negative.
    double Number(const Json& j, const std::string& where, const char* key) const {
        const Json& value = At(j, where, key);
        if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 0)
            Fault(Place(where, key), "is not a number of 0 or more");
        return value.get<double>();
    }
    std::optional<double> NumberOrNull(const Json& j, const std::string& where,
                                       const char* key) const {
        if (At(j, where, key).is_null())
            return std::nullopt;
        return Number(j, where, key);
    }
    int64_t Whole(const Json& j, const std::string& where, const char* key, int64_t lowest,
                  int64_t highest) const {
        const Json& value = At(j, where, key);
        if (!value.is_number_integer() ||
            (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(highest)) ||
            value.get<int64_t>() < lowest || value.get<int64_t>() > highest)
            Fault(Place(where, key), "is not a whole number from " + std::to_string(lowest) +
                                         " to " + std::to_string(highest));
        return value.get<int64_t>();
    }
    std::string Text(const Json& j, const std::string& where, const char* key) const {
        const Json& value = At(j, where, key);
        if (!value.is_string())
            Fault(Place(where, key), "is not a string");
        // Shown to people by compare and servers: never a control character of the file's.
        return Printable(value.get<std::string>());
    }
    bool Flag(const Json& j, const std::string& where, const char* key) const {
        const Json& value = At(j, where, key);
        if (!value.is_boolean())
            Fault(Place(where, key), "is not true or false");
        return value.get<bool>();
    }
    static std::string Place(const std::string& where, const char* key) {
        return where.empty() ? key : where + "." + key;
    }

private:
    const std::string& m_file;
};

constexpr int64_t kLargestCount = int64_t(1) << 53; // exact in a double
constexpr int kHighestRate = 1000;

// A median and a p99, each a number or null.
std::pair<std::optional<double>, std::optional<double>>
MedianAndP99(const Reader& read, const Json& j, const std::string& where, const char* key) {
    const Json& spread = read.At(j, where, key);
    const std::string at = Reader::Place(where, key);
    return {read.NumberOrNull(spread, at, "median"), read.NumberOrNull(spread, at, "p99")};
}

// Absent from reports before the frame-timing figures, null where nothing was measured.
std::optional<FramePacing> PacingFrom(const Reader& read, const Json& j, const std::string& where,
                                      const char* key) {
    if (!j.contains(key) || j[key].is_null())
        return std::nullopt;
    const std::string at = Reader::Place(where, key);
    FramePacing pacing;
    for (const PacingKey& k : kPacingKeys)
        pacing.*k.field = read.Number(j[key], at, k.key);
    return pacing;
}

std::optional<AnimationError> AnimationErrorFrom(const Reader& read, const Json& j,
                                                 const std::string& where) {
    constexpr const char* key = "animation_error_ms";
    if (!j.contains(key) || j[key].is_null())
        return std::nullopt;
    const std::string at = Reader::Place(where, key);
    return AnimationError{read.Number(j[key], at, "median"), read.Number(j[key], at, "p99")};
}

std::optional<std::string> TextIfGiven(const Reader& read, const Json& j, const std::string& where,
                                       const char* key) {
    if (!j.contains(key) || j[key].is_null())
        return std::nullopt;
    return read.Text(j, where, key);
}

// null: no compositor ran.
std::optional<CompositorInfo> CompositorOf(const Reader& read, const Json& j,
                                           const std::string& where) {
    const Json& c = read.At(j, where, "compositor");
    if (c.is_null())
        return std::nullopt;
    const std::string at = Reader::Place(where, "compositor");
    CompositorInfo compositor{TextIfGiven(read, c, at, "name"), std::nullopt};
    if (c.contains("pid") && !c["pid"].is_null())
        compositor.pid = read.Whole(c, at, "pid", 0, INT32_MAX);
    return compositor;
}

// Absent from reports made before each cell named its compositor.
std::optional<CellPath> PathOf(const Reader& read, const Json& cell, const std::string& where) {
    if (!cell.contains("compositor"))
        return std::nullopt;
    CellPath path{TextIfGiven(read, cell, where, "window_manager"), CompositorOf(read, cell, where),
                  std::nullopt};
    if (cell.contains("compositor_changed") && !cell["compositor_changed"].is_null())
        path.compositorChanged = read.Flag(cell, where, "compositor_changed");
    return path;
}

// Absent from reports of schema "/1", null where the screen was not watched.
std::optional<ScreenFigures> ScreenOf(const Reader& read, const Json& cell,
                                      const std::string& where) {
    if (!cell.contains("screen") || cell["screen"].is_null())
        return std::nullopt;
    const Json& j = cell["screen"];
    const std::string at = Reader::Place(where, "screen");
    ScreenFigures s;
    s.updatesPerS = read.Number(j, at, "updates_per_s");
    s.shownPerS = read.Number(j, at, "shown_per_s");
    // Older reports counted only the frames read as shown.
    s.readPerS = j.contains("read_per_s") ? read.Number(j, at, "read_per_s") : s.shownPerS;
    s.repeatedPerS = read.Number(j, at, "repeated_per_s");
    if (j.contains("unread_per_s"))
        s.unreadPerS = read.Number(j, at, "unread_per_s");
    s.droppedPercent = read.NumberOrNull(j, at, "dropped_percent");
    std::tie(s.intervalMedianMs, s.intervalP99Ms) = MedianAndP99(read, j, at, "interval_ms");
    std::tie(s.latencyMedianMs, s.latencyP99Ms) = MedianAndP99(read, j, at, "latency_ms");
    s.pacing = PacingFrom(read, j, at, "pacing");
    s.animationError = AnimationErrorFrom(read, j, at);
    return s;
}

// Absent from older reports, null without --viewer.
std::optional<ViewerFigures> ViewerOf(const Reader& read, const Json& cell,
                                      const std::string& where) {
    if (!cell.contains("viewer") || cell["viewer"].is_null())
        return std::nullopt;
    const Json& j = cell["viewer"];
    const std::string at = Reader::Place(where, "viewer");
    ViewerFigures v;
    v.updatesPerS = read.Number(j, at, "updates_per_s");
    v.shownPerS = read.Number(j, at, "shown_per_s");
    v.tornPerS = read.Number(j, at, "torn_per_s");
    std::tie(v.latencyMedianMs, v.latencyP99Ms) = MedianAndP99(read, j, at, "latency_ms");
    return v;
}

// Absent from older reports, null without --client-display.
std::optional<ClientFigures> ClientOf(const Reader& read, const Json& cell,
                                      const std::string& where) {
    if (!cell.contains("client") || cell["client"].is_null())
        return std::nullopt;
    const Json& j = cell["client"];
    const std::string at = Reader::Place(where, "client");
    ClientFigures c;
    c.display = read.Text(j, at, "display");
    c.framesPerS = read.NumberOrNull(j, at, "frames_per_s");
    c.shownPerS = read.NumberOrNull(j, at, "shown_per_s");
    c.tornPerS = read.NumberOrNull(j, at, "torn_per_s");
    std::tie(c.latencyMedianMs, c.latencyP99Ms) = MedianAndP99(read, j, at, "latency_ms");
    return c;
}

// Absent from older reports, null without --wayland-output.
std::optional<OutputFigures> OutputOf(const Reader& read, const Json& cell,
                                      const std::string& where) {
    if (!cell.contains("output") || cell["output"].is_null())
        return std::nullopt;
    const Json& j = cell["output"];
    const std::string at = Reader::Place(where, "output");
    OutputFigures o;
    o.name = read.Text(j, at, "name");
    o.refreshHz = read.NumberOrNull(j, at, "refresh_hz");
    o.framesPerS = read.NumberOrNull(j, at, "frames_per_s");
    o.shownPerS = read.NumberOrNull(j, at, "shown_per_s");
    o.droppedPercent = read.NumberOrNull(j, at, "dropped_percent");
    std::tie(o.latencyMedianMs, o.latencyP99Ms) = MedianAndP99(read, j, at, "latency_ms");
    return o;
}

// A cell's figures over a link; absent without one, and from reports before links.
std::optional<LinkCell> LinkCellOf(const Reader& read, const Json& cell, const std::string& where) {
    if (!cell.contains("link") || cell["link"].is_null())
        return std::nullopt;
    const Json& j = cell["link"];
    const std::string at = Reader::Place(where, "link");
    LinkCell link;
    const Json& trip = read.At(j, at, "round_trip_ms");
    const std::string tripAt = Reader::Place(at, "round_trip_ms");
    link.roundTripMedianMs = read.NumberOrNull(trip, tripAt, "median");
    link.roundTripP99Ms = read.NumberOrNull(trip, tripAt, "p99");
    const Json& bytes = read.At(j, at, "bytes_per_frame");
    const std::string bytesAt = Reader::Place(at, "bytes_per_frame");
    link.bytesPerFrameToServer = read.NumberOrNull(bytes, bytesAt, "to_server");
    link.bytesPerFrameFromServer = read.NumberOrNull(bytes, bytesAt, "from_server");
    link.waitsPerS = read.Number(j, at, "waits_per_s");
    link.backlogBytes = read.Whole(j, at, "backlog_bytes", 0, kLargestCount);
    link.drained = read.Flag(j, at, "drained");
    return link;
}

CellResult CellOf(const Reader& read, const Json& j, const std::string& where) {
    CellResult c;
    c.updateMode = read.Text(j, where, "update_mode");
    c.displayMode = read.Text(j, where, "display_mode");
    c.rate = int(read.Whole(j, where, "rate", 1, kHighestRate));
    c.seconds = read.Number(j, where, "seconds");
    c.ticksPerS = read.Number(j, where, "ticks_per_s");
    c.framesPerS = read.Number(j, where, "frames_per_s");
    c.paintsPerS = read.Number(j, where, "paints_per_s");
    c.windowPaintsPerS = read.Number(j, where, "window_paints_per_s");
    c.drawnPerS = read.NumberOrNull(j, where, "drawn_per_s");
    c.drawnPacing = PacingFrom(read, j, where, "drawn_pacing");
    c.paintRateHz = read.Number(j, where, "paint_rate_hz");
    c.loadPercent = read.Number(j, where, "load_percent");
    if (const Json& i = read.At(j, where, "interval_ms"); !i.is_null()) {
        const std::string at = Reader::Place(where, "interval_ms");
        c.intervalMs = Spread{read.Number(i, at, "median"), read.Number(i, at, "p90"),
                              read.Number(i, at, "p99"), read.Number(i, at, "max")};
    }
    c.lateTicks = int(read.Whole(j, where, "late_ticks", 0, INT32_MAX));
    const Json& latency = read.At(j, where, "latency_ms");
    const std::string latencyAt = Reader::Place(where, "latency_ms");
    c.latencyMedianMs = read.NumberOrNull(latency, latencyAt, "median");
    c.latencyP99Ms = read.NumberOrNull(latency, latencyAt, "p99");
    const Json& cpu = read.At(j, where, "cpu_us_per_frame");
    const std::string cpuAt = Reader::Place(where, "cpu_us_per_frame");
    c.cpuProgramUs = read.NumberOrNull(cpu, cpuAt, "program");
    c.cpuXServerUs = read.NumberOrNull(cpu, cpuAt, "x_server");
    c.peakRssKib = read.Whole(j, where, "peak_rss_kib", 0, kLargestCount);
    if (j.contains("measuring_kib")) // absent from the first reports
        c.measuringKib = read.Whole(j, where, "measuring_kib", 0, kLargestCount);
    c.screen = ScreenOf(read, j, where);
    c.viewer = ViewerOf(read, j, where);
    c.client = ClientOf(read, j, where);
    c.output = OutputOf(read, j, where);
    // Absent from reports before the clock's own rate, the cover and the presents.
    const auto given = [&](const char* key) { return j.contains(key) && !j[key].is_null(); };
    if (given("rate_run"))
        c.rateRun = read.Number(j, where, "rate_run");
    if (given("missed_ticks"))
        c.missedTicks = read.Whole(j, where, "missed_ticks", 0, kLargestCount);
    if (given("obscured"))
        c.obscured = read.Flag(j, where, "obscured");
    if (given("resized"))
        c.resized = read.Flag(j, where, "resized");
    if (given("screen_resized"))
        c.screenResized = read.Flag(j, where, "screen_resized");
    if (given("present")) {
        const std::string at = Reader::Place(where, "present");
        c.present =
            PresentFigures{read.Number(j["present"], at, "vblank_hz"),
                           read.Whole(j["present"], at, "missed_vblanks", 0, kLargestCount)};
    }
    c.link = LinkCellOf(read, j, where);
    c.path = PathOf(read, j, where);
    // A run of tamrix-sweep ab says whose turn it was and when.
    if (given("side"))
        c.side = read.Text(j, where, "side");
    if (given("started"))
        c.started = read.Text(j, where, "started");
    return c;
}

// The runs of a cell (absent from reports made before runs were kept: then the cell is its
// own one run); the "spread" beside them is worked out again from them.
void ReadRuns(const Reader& read, const Json& j, const std::string& where, CellResult& cell) {
    if (!j.contains("runs")) {
        cell.runs = {cell};
        return;
    }
    const std::string at = Reader::Place(where, "runs");
    const Json& runs = j["runs"];
    if (!runs.is_array() || runs.empty() || runs.size() > size_t(kMostRuns))
        read.Fault(at, "is not a list of 1 to " + std::to_string(kMostRuns) + " runs");
    for (size_t k = 0; k < runs.size(); ++k) {
        const std::string runAt = at + "[" + std::to_string(k) + "]";
        if (!runs[k].is_object() || runs[k].contains("runs"))
            read.Fault(runAt, "is not the figures of one run");
        Json named = runs[k];
        for (const char* name : {"update_mode", "display_mode", "rate"})
            named[name] = j[name];
        cell.runs.push_back(CellOf(read, named, runAt));
    }
}

std::optional<RunSettings> SettingsOf(const Reader& read, const Json& report) {
    if (!report.contains("settings") || report["settings"].is_null())
        return std::nullopt;
    const Json& s = report["settings"];
    const Json& frame = read.At(s, "settings", "frame");
    constexpr int64_t kWidest = 1 << 15; // an X coordinate
    RunSettings settings{read.Number(s, "settings", "seconds"),
                         read.Number(s, "settings", "warmup"),
                         int(read.Whole(frame, "settings.frame", "width", 0, kWidest)),
                         int(read.Whole(frame, "settings.frame", "height", 0, kWidest))};
    if (s.contains("runs")) // absent from reports made before runs were kept
        settings.runs = int(read.Whole(s, "settings", "runs", 1, kMostRuns));
    return settings;
}

// Every run of every cell, with its number (from 1, as measured): the CSV's rows.
std::vector<std::pair<const CellResult*, size_t>> RunRows(const SweepReport& r) {
    std::vector<std::pair<const CellResult*, size_t>> rows;
    for (const CellResult& cell : r.cells)
        for (size_t k = 0; k < RunsOf(cell).size(); ++k)
            rows.emplace_back(&RunsOf(cell)[k], k + 1);
    return rows;
}

// A figure as the CSV gives it: empty when it was not measured.
std::string CsvField(const FigureInfo& figure, const std::optional<double>& value) {
    if (!value)
        return "";
    switch (figure.kind) {
    case TFigureKind::Count:
        return std::to_string(std::llround(*value));
    case TFigureKind::Flag:
        return *value != 0 ? "true" : "false";
    case TFigureKind::Number:
    case TFigureKind::Text: // never a number: written from its words
        break;
    }
    return Figure(*value, figure.decimals);
}

[[noreturn]] void CannotRead(const std::string& path) {
    throw ReportError("cannot read \"" + path + "\": " + std::strerror(errno));
}

// The text of a report file, refused past a size no report reaches.
std::string ReportText(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        CannotRead(path);
    std::string text;
    char chunk[1 << 16];
    while (true) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            close(fd);
            errno = error;
            CannotRead(path);
        }
        if (n == 0)
            break;
        text.append(chunk, size_t(n));
        if (text.size() > kLargestReportBytes) {
            close(fd);
            throw ReportError("\"" + path + "\" is larger than " +
                              std::to_string(kLargestReportBytes >> 20) +
                              " MiB, more than any report");
        }
    }
    close(fd);
    return text;
}

// Where the parser stopped (its byte count, from 1), as people count: line and column.
std::string PlaceOf(const std::string& text, size_t byte) {
    const size_t end = std::min(byte == 0 ? 0 : byte - 1, text.size());
    size_t line = 1, column = 1;
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return "line " + std::to_string(line) + " column " + std::to_string(column);
}

// What the parser met where it stopped, in words of this program's own.
std::string NotJson(const std::string& text, const nlohmann::json::parse_error& e) {
    if (e.byte == 0 || e.byte > text.size())
        return "it ends before the document does, " + PlaceOf(text, text.size() + 1);
    const unsigned char c = static_cast<unsigned char>(text[e.byte - 1]);
    char what[32];
    if (c >= 0x20 && c < 0x7F)
        std::snprintf(what, sizeof what, "'%c'", c);
    else
        std::snprintf(what, sizeof what, "the byte 0x%02X", c);
    return std::string("unexpected ") + what + ", " + PlaceOf(text, e.byte);
}

std::optional<LoadAverage> LoadOf(const Reader& read, const Json& load, const char* key) {
    if (!load.contains(key) || load[key].is_null())
        return std::nullopt;
    const std::string where = std::string("machine.load_average.") + key;
    const Json& figures = load[key];
    if (!figures.is_array() || figures.size() != LoadAverage().size())
        read.Fault(where, "is not a list of 3 numbers");
    LoadAverage average{};
    for (size_t i = 0; i < average.size(); ++i)
        average[i] = read.Number(Json{{"figure", figures[i]}}, where, "figure");
    return average;
}

// The machine's keys added since the first reports; each absent one reads as unknown.
void ReadMachineFacts(const Reader& read, const Json& m, MachineInfo& machine) {
    machine.display = TextIfGiven(read, m, "machine", "display");
    if (m.contains("refresh_hz"))
        machine.refreshHz = read.NumberOrNull(m, "machine", "refresh_hz");
    machine.windowManager = TextIfGiven(read, m, "machine", "window_manager");
    machine.waylandOutput = TextIfGiven(read, m, "machine", "wayland_output");
    machine.compositorRecorded = m.contains("compositor");
    if (machine.compositorRecorded)
        machine.compositor = CompositorOf(read, m, "machine");
    if (m.contains("load_average") && !m["load_average"].is_null()) {
        const Json& load = read.At(m, "machine", "load_average");
        machine.loadStart = LoadOf(read, load, "start");
        machine.loadEnd = LoadOf(read, load, "end");
    }
}

} // namespace

std::string ReportJson(const SweepReport& r) {
    Json cells = Json::array();
    for (const CellResult& c : r.cells)
        cells.push_back(CellWithRunsJson(c));
    Json settings = nullptr;
    if (r.settings)
        settings = {{"seconds", r.settings->seconds},
                    {"warmup", r.settings->warmup},
                    {"runs", r.settings->runs},
                    {"frame", {{"width", r.settings->frameWidth}, {"height", r.settings->frameHeight}}}};
    const Json report = {{"schema", kSweepSchema},
                         {"program", {{"name", "tamrix-sweep"}, {"version", r.version}}},
                         {"started", r.started},
                         {"complete", r.complete},
                         {"policy", r.policy},
                         {"settings", settings},
                         {"machine",
                          {{"cpu", r.machine.cpu},
                           {"cores", r.machine.cores},
                           {"kernel", r.machine.kernel},
                           {"x_server", r.machine.xServer},
                           {"screen", r.machine.screen},
                           {"gtk", r.machine.gtk},
                           {"x_server_program", r.machine.xServerProgram
                                                    ? Json(*r.machine.xServerProgram)
                                                    : Json(nullptr)}}},
                         {"link", r.link ? Json{{"delay_ms", r.link->delayMs},
                                                {"mbit", Optional(r.link->mbit)}}
                                         : Json(nullptr)},
                         {"cells", cells}};
    Json added = report; // the keys since the first reports, after the first ones
    AddMachineFacts(added["machine"], r.machine);
    added["frame"] = settings.is_null() ? Json(nullptr) : settings["frame"];
    added["command_line"] = r.commandLine;
    added["frames_clock"] = TextOrNull(r.framesClock);
    added["warnings"] = SweepWarnings(r);
    added["interleaved"] = r.interleaved ? Json{{"id", r.interleaved->id}, {"side", r.interleaved->side}}
                                         : Json(nullptr);
    // Bytes that are not UTF-8 (a name in another encoding, a file name) become U+FFFD:
    // the report is written whatever the strings in it hold.
    return added.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string ReportCsv(const SweepReport& r) {
    std::vector<std::string> header = {"update_mode", "display_mode", "rate"};
    for (const FigureInfo& figure : CellFigureTable())
        header.push_back(figure.column);
    header.insert(header.end(), {"complete", "run"});
    std::string out = CsvRow(header);
    // One row per run of each cell, numbered as measured: a spreadsheet gets every figure
    // measured; the medians are the JSON's and the tables'. Empty where nothing was measured.
    for (const auto& [run, number] : RunRows(r)) {
        const CellResult& c = *run;
        std::vector<std::string> row = {c.updateMode, c.displayMode, std::to_string(c.rate)};
        for (const FigureInfo& figure : CellFigureTable())
            row.push_back(figure.words ? figure.words(c).value_or("")
                                       : CsvField(figure, figure.get(c)));
        row.insert(row.end(), {r.complete ? "true" : "false", std::to_string(number)});
        out += CsvRow(row);
    }
    return out;
}

namespace {

TextTable TableOf(const SweepReport& r, const std::vector<const ReportColumn*>& columns) {
    std::vector<std::string> heading;
    for (const ReportColumn* column : columns)
        heading.push_back(column->heading);
    TextTable table(std::move(heading));
    for (const CellResult& c : r.cells) {
        std::vector<std::string> row;
        std::vector<TStyle> styles;
        for (const ReportColumn* column : columns) {
            row.push_back(column->value(c));
            styles.push_back(column->mark ? column->mark(c) : TStyle::Plain);
        }
        table.Add(std::move(row), std::move(styles));
    }
    return table;
}

size_t WidestLine(const std::string& text) {
    size_t widest = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        widest = std::max(widest, TextWidth(line));
    return widest;
}

} // namespace

std::string ReportTable(const SweepReport& r, TColour colour,
                        const std::vector<std::string>& names) {
    std::vector<const ReportColumn*> columns = ColumnsShown(ColumnsNamed(names), r.cells);
    std::string plain = TableOf(r, columns).Render();
    std::string leftOut;
    // The cell's own columns and the first figure stay, however long the marks.
    constexpr size_t kKept = 4;
    while (names.empty() && WidestLine(plain) > kTerminalColumns && columns.size() > kKept) {
        leftOut = columns.back()->heading + (leftOut.empty() ? "" : ", " + leftOut);
        columns.pop_back();
        plain = TableOf(r, columns).Render();
    }
    std::string text = TableOf(r, columns).Render(colour);
    if (!leftOut.empty())
        text += "left out to fit " + std::to_string(kTerminalColumns) + " columns: " + leftOut +
                " (--columns=all shows every column)\n";
    return text;
}

std::string ReportCaption(const SweepReport& r) {
    std::string caption = "Tamrix Display sweep: " + r.machine.xServer + ", " + r.started;
    if (!r.complete)
        caption += " (incomplete: " + std::to_string(r.cells.size()) + " cells)";
    return caption;
}

SweepReport ReadReport(const std::string& path) {
    const std::string text = ReportText(path);
    Json j;
    try {
        // The parser keeps its own stack, but the document is walked recursively later.
        j = Json::parse(text, [&](int depth, Json::parse_event_t, Json&) {
            if (depth > kDeepestNesting)
                throw ReportError("\"" + path + "\" nests deeper than " +
                                  std::to_string(kDeepestNesting) + " levels, more than any report");
            return true;
        });
    } catch (const Json::parse_error& e) {
        throw ReportError("\"" + path + "\" is not JSON: " + NotJson(text, e));
    } catch (const Json::out_of_range&) {
        throw ReportError("\"" + path + "\" is not JSON a figure can be read from: it holds a "
                          "number past the largest a figure can be");
    }
    if (!j.is_object() || !j.contains("schema") ||
        (j["schema"] != kSweepSchema && j["schema"] != kFirstSweepSchema))
        throw ReportError("\"" + path + "\" is not a report of schema " + kSweepSchema + " or " +
                          kFirstSweepSchema);
    const Reader read(path);
    SweepReport r;
    r.version = read.Text(read.At(j, "", "program"), "program", "version");
    r.started = read.Text(j, "", "started");
    r.complete = read.Flag(j, "", "complete");
    r.policy = read.Text(j, "", "policy");
    r.settings = SettingsOf(read, j);
    if (j.contains("link") && !j["link"].is_null()) {
        const Json& link = j["link"];
        r.link = LinkSettings{read.Number(link, "link", "delay_ms"),
                              read.NumberOrNull(link, "link", "mbit")};
    }
    const Json& m = read.At(j, "", "machine");
    r.machine = {read.Text(m, "machine", "cpu"),      int(read.Whole(m, "machine", "cores", 0, 1 << 20)),
                 read.Text(m, "machine", "kernel"),   read.Text(m, "machine", "x_server"),
                 read.Text(m, "machine", "screen"),   read.Text(m, "machine", "gtk"),
                 std::nullopt};
    if (m.contains("x_server_program") && !m["x_server_program"].is_null())
        r.machine.xServerProgram = read.Text(m, "machine", "x_server_program");
    ReadMachineFacts(read, m, r.machine);
    if (j.contains("command_line") && !j["command_line"].is_null()) {
        const Json& words = j["command_line"];
        if (!words.is_array())
            read.Fault("command_line", "is not a list");
        for (size_t i = 0; i < words.size(); ++i)
            r.commandLine.push_back(read.Text(Json{{"word", words[i]}},
                                              "command_line[" + std::to_string(i) + "]", "word"));
    }
    if (j.contains("frames_clock") && !j["frames_clock"].is_null())
        r.framesClock = read.Text(j, "", "frames_clock");
    if (j.contains("interleaved") && !j["interleaved"].is_null()) {
        const Json& side = j["interleaved"];
        r.interleaved = SweepReport::Interleaved{read.Text(side, "interleaved", "id"),
                                                 read.Text(side, "interleaved", "side")};
    }
    const Json& cells = read.At(j, "", "cells");
    if (!cells.is_array())
        read.Fault("cells", "is not a list");
    for (size_t i = 0; i < cells.size(); ++i) {
        const std::string where = "cells[" + std::to_string(i) + "]";
        r.cells.push_back(CellOf(read, cells[i], where));
        ReadRuns(read, cells[i], where, r.cells.back());
    }
    return r;
}
