/*
 * Turns a SweepReport into three forms, indented JSON, CSV and a plain-text table, and reads the
 * JSON form back. The JSON keeps its keys in insertion order. CellJson and CellOf use the same key
 * names, so a key renamed in one must be renamed in the other, or reports stop loading.
 * Measurements that may be absent are written as JSON null, left empty in CSV and shown as "-" in
 * the table. ReadReport checks the schema tag first and turns every missing or mistyped key into a
 * ReportError that names the file.
 */
#include "sweep/report.h"

#include "sweep/text_table.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

using Json = nlohmann::ordered_json;

namespace {

// Absent values become JSON null, which OptionalOf reads back as nullopt.
Json Optional(const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); }

Json CellJson(const CellResult& c) {
    // Stays null unless tick intervals were measured; otherwise the four figures go into a nested
    // object.
    Json interval = nullptr;
    if (c.intervalMs)
        interval = {{"median", c.intervalMs->median},
                    {"p90", c.intervalMs->p90},
                    {"p99", c.intervalMs->p99},
                    {"max", c.intervalMs->max}};
    // CellOf reads each of these keys with at(), except measuring_kib, so dropping any other key
    // here makes every report written from now on fail to load.
    return {{"update_mode", c.updateMode},
            {"display_mode", c.displayMode},
            {"rate", c.rate},
            {"seconds", c.seconds},
            {"ticks_per_s", c.ticksPerS},
            {"frames_per_s", c.framesPerS},
            {"paints_per_s", c.paintsPerS},
            {"window_paints_per_s", c.windowPaintsPerS},
            {"drawn_per_s", c.drawnPerS},
            {"paint_rate_hz", c.paintRateHz},
            {"load_percent", c.loadPercent},
            {"interval_ms", interval},
            {"late_ticks", c.lateTicks},
            {"latency_ms", {{"median", Optional(c.latencyMedianMs)}, {"p99", Optional(c.latencyP99Ms)}}},
            {"cpu_us_per_frame",
             {{"program", Optional(c.cpuProgramUs)}, {"x_server", Optional(c.cpuXServerUs)}}},
            {"peak_rss_kib", c.peakRssKib},
            {"measuring_kib", c.measuringKib}};
}

std::optional<double> OptionalOf(const Json& value) {
    if (value.is_null())
        return std::nullopt;
    return value.get<double>();
}

// at() throws a JSON exception on a missing key and get() throws on a wrong type; ReadReport
// catches both and reports them against the file.
CellResult CellOf(const Json& j) {
    CellResult c;
    c.updateMode = j.at("update_mode").get<std::string>();
    c.displayMode = j.at("display_mode").get<std::string>();
    c.rate = j.at("rate").get<int>();
    c.seconds = j.at("seconds").get<double>();
    c.ticksPerS = j.at("ticks_per_s").get<double>();
    c.framesPerS = j.at("frames_per_s").get<double>();
    c.paintsPerS = j.at("paints_per_s").get<double>();
    c.windowPaintsPerS = j.at("window_paints_per_s").get<double>();
    c.drawnPerS = j.at("drawn_per_s").get<double>();
    c.paintRateHz = j.at("paint_rate_hz").get<double>();
    c.loadPercent = j.at("load_percent").get<double>();
    if (const Json& i = j.at("interval_ms"); !i.is_null())
        c.intervalMs = Spread{i.at("median").get<double>(), i.at("p90").get<double>(),
                              i.at("p99").get<double>(), i.at("max").get<double>()};
    c.lateTicks = j.at("late_ticks").get<int>();
    c.latencyMedianMs = OptionalOf(j.at("latency_ms").at("median"));
    c.latencyP99Ms = OptionalOf(j.at("latency_ms").at("p99"));
    c.cpuProgramUs = OptionalOf(j.at("cpu_us_per_frame").at("program"));
    c.cpuXServerUs = OptionalOf(j.at("cpu_us_per_frame").at("x_server"));
    c.peakRssKib = j.at("peak_rss_kib").get<int64_t>();
    c.measuringKib = j.value("measuring_kib", int64_t(0)); // absent from the first reports
    return c;
}

// Table form: "-" when absent, otherwise Figure with the given number of decimals.
std::string OrDash(const std::optional<double>& value, int decimals) {
    return value ? Figure(*value, decimals) : "-";
}

} // namespace

std::string ReportJson(const SweepReport& r) {
    Json cells = Json::array();
    for (const CellResult& c : r.cells)
        cells.push_back(CellJson(c));
    // ReadReport refuses any file whose schema value differs from kSweepSchema, so this tag must
    // change whenever the keys below change incompatibly.
    const Json report = {{"schema", kSweepSchema},
                         {"program", {{"name", "tamrix-sweep"}, {"version", r.version}}},
                         {"started", r.started},
                         {"complete", r.complete},
                         {"policy", r.policy},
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
                         {"cells", cells}};
    // Two-space indentation, plus a final newline.
    return report.dump(2) + "\n";
}

std::string ReportCsv(const SweepReport& r) {
    std::ostringstream out;
    // The heading's 22 names must stay in the same order as the fields written below; absent
    // measurements become empty fields.
    out << "update_mode,display_mode,rate,seconds,ticks_per_s,frames_per_s,paints_per_s,"
           "window_paints_per_s,drawn_per_s,paint_rate_hz,load_percent,interval_median_ms,"
           "interval_p90_ms,interval_p99_ms,interval_max_ms,late_ticks,latency_median_ms,"
           "latency_p99_ms,cpu_us_per_frame_program,cpu_us_per_frame_x_server,peak_rss_kib,"
           "measuring_kib\n";
    const auto field = [](const std::optional<double>& v) { return v ? Figure(*v, 4) : ""; };
    for (const CellResult& c : r.cells) {
        // Selects one of the four interval figures through a member pointer, so the four columns
        // share one empty-when-absent test.
        const auto spread = [&](double Spread::*part) {
            return c.intervalMs ? Figure((*c.intervalMs).*part, 4) : "";
        };
        // The names come from the window's lists: none holds a comma or a quote.
        out << c.updateMode << ',' << c.displayMode << ',' << c.rate << ','
            << Figure(c.seconds, 3) << ',' << Figure(c.ticksPerS, 2) << ','
            << Figure(c.framesPerS, 2) << ',' << Figure(c.paintsPerS, 2) << ','
            << Figure(c.windowPaintsPerS, 2) << ',' << Figure(c.drawnPerS, 2) << ','
            << Figure(c.paintRateHz, 2) << ',' << Figure(c.loadPercent, 2) << ','
            << spread(&Spread::median) << ',' << spread(&Spread::p90) << ','
            << spread(&Spread::p99) << ',' << spread(&Spread::max) << ',' << c.lateTicks << ','
            << field(c.latencyMedianMs) << ',' << field(c.latencyP99Ms) << ','
            << field(c.cpuProgramUs) << ',' << field(c.cpuXServerUs) << ',' << c.peakRssKib
            << ',' << c.measuringKib << '\n';
    }
    return out.str();
}

std::string ReportTable(const SweepReport& r) {
    // 15 headings, one for each value passed to Add below, in the same order.
    TextTable table({"update mode", "figure", "rate", "ticks/s", "frames/s", "paints/s",
                     "drawn/s", "p50 ms", "p99 ms", "late", "lat p50", "lat p99", "cpu µs",
                     "X µs", "RSS KiB"});
    for (const CellResult& c : r.cells)
        table.Add({c.updateMode, c.displayMode, std::to_string(c.rate), Figure(c.ticksPerS, 1),
                   Figure(c.framesPerS, 1), Figure(c.paintsPerS, 1), Figure(c.drawnPerS, 1),
                   c.intervalMs ? Figure(c.intervalMs->median, 3) : "-",
                   c.intervalMs ? Figure(c.intervalMs->p99, 3) : "-", std::to_string(c.lateTicks),
                   OrDash(c.latencyMedianMs, 3), OrDash(c.latencyP99Ms, 3),
                   OrDash(c.cpuProgramUs, 1), OrDash(c.cpuXServerUs, 1),
                   std::to_string(c.peakRssKib)});
    return table.Render();
}

SweepReport ReadReport(const std::string& path) {
    std::ifstream in(path);
    // Each way of failing becomes a ReportError that names the file: unreadable, not JSON, another
    // schema, or missing keys.
    if (!in)
        throw ReportError("cannot read \"" + path + "\"");
    Json j;
    try {
        j = Json::parse(in);
    } catch (const Json::parse_error&) {
        throw ReportError("\"" + path + "\" is not JSON");
    }
    // contains is checked first because operator[] on a missing key would insert it.
    if (!j.is_object() || !j.contains("schema") || j["schema"] != kSweepSchema)
        throw ReportError("\"" + path + "\" is not a report of schema " + kSweepSchema);
    try {
        SweepReport r;
        r.version = j.at("program").at("version").get<std::string>();
        r.started = j.at("started").get<std::string>();
        r.complete = j.at("complete").get<bool>();
        // policy may be absent; it then reads as empty, which ReportFacts shows as "-".
        r.policy = j.value("policy", "");
        const Json& m = j.at("machine");
        // x_server_program starts as nullopt and is set only when the key is present and not null.
        r.machine = {m.at("cpu").get<std::string>(),     m.at("cores").get<int>(),
                     m.at("kernel").get<std::string>(),  m.at("x_server").get<std::string>(),
                     m.at("screen").get<std::string>(),  m.at("gtk").get<std::string>(),
                     std::nullopt};
        if (const auto program = m.find("x_server_program"); program != m.end() && !program->is_null())
            r.machine.xServerProgram = program->get<std::string>();
        for (const Json& cell : j.at("cells"))
            r.cells.push_back(CellOf(cell));
        return r;
    } catch (const Json::exception& e) {
        throw ReportError("\"" + path + "\" lacks what a " + kSweepSchema + " report holds: " +
                          e.what());
    }
}
