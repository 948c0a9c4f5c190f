/*
 * Builds what the pages for people show of a sweep: name and value facts about the run, and the
 * list of table columns, each with heading, meaning, alignment and a function that gives a cell's
 * text. The facts summarise machine and settings, list each mode and rate the cells used, and give
 * the median seconds the cells measured. ReportColumns builds its list once and returns the same
 * vector on every call, so a table and a glossary built from it share one order and one set of
 * meanings.
 */
#include "sweep/report_columns.h"

#include "sweep/text_table.h"

#include <algorithm>

namespace {

// The distinct values of one field of the cells, in the order the sweep ran them.
template <typename Field> std::string Distinct(const SweepReport& report, Field field) {
    std::vector<std::string> seen;
    // A linear search keeps the order values were first seen: modes A, B, A give "A, B".
    for (const CellResult& c : report.cells)
        if (std::find(seen.begin(), seen.end(), field(c)) == seen.end())
            seen.push_back(field(c));
    std::string list;
    for (const std::string& s : seen)
        list += (list.empty() ? "" : ", ") + s;
    // A report with no cells gives "-".
    return list.empty() ? "-" : list;
}

std::string SecondsPerCell(const SweepReport& report) {
    // An empty report has no middle element to read.
    if (report.cells.empty())
        return "-";
    std::vector<double> seconds;
    for (const CellResult& c : report.cells)
        seconds.push_back(c.seconds);
    // nth_element puts the median in the middle slot without a full sort. With an even count it
    // takes the upper middle, so 1, 2, 3, 4 give 3.
    std::nth_element(seconds.begin(), seconds.begin() + long(seconds.size() / 2), seconds.end());
    return Figure(seconds[seconds.size() / 2], 2) + " (median of the cells)";
}

} // namespace

// Facts come out in a fixed order; empty machine strings and an empty policy read "-".
std::vector<ReportFact> ReportFacts(const SweepReport& r) {
    const MachineInfo& m = r.machine;
    // An incomplete report gets a note after its start time. The asked-for seconds, warm-up and
    // frame come only from settings, which may be absent, and the frame also needs a positive
    // width. The seconds actually measured come from the cells.
    return {
        {"Started", r.started + (r.complete ? "" : " (cut short: not every cell was measured)")},
        {"Program", "tamrix-sweep " + r.version},
        {"Processor", m.cpu + ", " + std::to_string(m.cores) + " cores"},
        {"Kernel", m.kernel.empty() ? "-" : m.kernel},
        {"X server", m.xServer.empty() ? "-" : m.xServer},
        {"X server's program", m.xServerProgram.value_or("-")},
        {"Screen", m.screen.empty() ? "-" : m.screen},
        {"Compositor", "-"}, // reports of this schema do not record one
        {"GTK", m.gtk.empty() ? "-" : m.gtk},
        {"Display policy", r.policy.empty() ? "-" : r.policy},
        {"Update modes", Distinct(r, [](const CellResult& c) { return c.updateMode; })},
        {"Figures", Distinct(r, [](const CellResult& c) { return c.displayMode; })},
        {"Rates (per second)",
         Distinct(r, [](const CellResult& c) { return std::to_string(c.rate); })},
        {"Seconds per cell, asked", r.settings ? Figure(r.settings->seconds, 2) : "-"},
        {"Warm-up, seconds", r.settings ? Figure(r.settings->warmup, 2) : "-"},
        {"Frame, pixels", r.settings && r.settings->frameWidth > 0
                              ? std::to_string(r.settings->frameWidth) + " × " +
                                    std::to_string(r.settings->frameHeight)
                              : "-"},
        {"Seconds measured per cell", SecondsPerCell(r)},
    };
}

// Each value function is a lambda without captures, so it converts to the plain function pointer
// that ReportColumn holds.
const std::vector<ReportColumn>& ReportColumns() {
    using C = const CellResult&;
    // This order is the table's column order. Absent interval, latency and CPU figures give "-",
    // and each meaning describes how its figure is measured, so a change to a measurement needs
    // its text changed here too.
    static const std::vector<ReportColumn> columns = {
        {"update mode", "How each frame reaches the screen (the window's Update Mode list).",
         TAlign::Left, [](C c) { return c.updateMode; }},
        {"figure", "The figure drawn (the window's Display Mode list).", TAlign::Left,
         [](C c) { return c.displayMode; }},
        {"rate", "Frames per second asked of the frame clock.", TAlign::Right,
         [](C c) { return std::to_string(c.rate); }},
        {"ticks/s", "Ticks the frame clock delivered per second.", TAlign::Right,
         [](C c) { return Figure(c.ticksPerS, 1); }},
        {"frames/s", "Frames the window computed per second.", TAlign::Right,
         [](C c) { return Figure(c.framesPerS, 1); }},
        {"paints/s", "Paints of the paint box per second.", TAlign::Right,
         [](C c) { return Figure(c.paintsPerS, 1); }},
        {"drawn/s",
         "Whole-frame copies the X server reported drawing per second, counted from outside "
         "with the DAMAGE extension.",
         TAlign::Right, [](C c) { return Figure(c.drawnPerS, 1); }},
        {"p50 ms", "Median interval between ticks, in milliseconds.", TAlign::Right,
         [](C c) { return c.intervalMs ? Figure(c.intervalMs->median, 3) : "-"; }},
        {"p99 ms", "99th percentile of the intervals between ticks, in milliseconds.",
         TAlign::Right, [](C c) { return c.intervalMs ? Figure(c.intervalMs->p99, 3) : "-"; }},
        {"late", "Ticks that came more than 1.5 intervals after the tick before.", TAlign::Right,
         [](C c) { return std::to_string(c.lateTicks); }},
        {"lat p50", "Median time from a frame's tick to the X server's report of its copy, in ms.",
         TAlign::Right, [](C c) { return OrDash(c.latencyMedianMs, 3); }},
        {"lat p99", "99th percentile of that latency, in milliseconds.", TAlign::Right,
         [](C c) { return OrDash(c.latencyP99Ms, 3); }},
        {"cpu µs", "CPU time of the window's thread per frame, in microseconds.", TAlign::Right,
         [](C c) { return OrDash(c.cpuProgramUs, 1); }},
        {"X µs",
         "CPU time of the X server per frame, in microseconds; \"-\" when it is not known: the "
         "server runs on another machine or is reached over TCP, or the time lies below its "
         "clock's step.",
         TAlign::Right, [](C c) { return OrDash(c.cpuXServerUs, 1); }},
        {"RSS KiB",
         "The program's peak resident memory during the cell, in KiB, without the buffers of "
         "what was measured.",
         TAlign::Right, [](C c) { return std::to_string(c.peakRssKib); }},
        {"meas. KiB", "Memory of the buffers that held what the cell measured, in KiB.",
         TAlign::Right, [](C c) { return std::to_string(c.measuringKib); }},
    };
    // The reference stays valid for the whole run because the vector is a function-local static,
    // built on the first call.
    return columns;
}
