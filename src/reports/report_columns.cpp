/*
 * Gathers what the human-readable reports show of a sweep: the list of facts above the table, the
 * fixed list of table columns with their headings, meanings and readers, the user's choice of
 * columns, and the --help glossaries built from that same list. ReportColumns is built once as a
 * function-local static, and ColumnsNamed returns pointers into it, so those pointers stay valid
 * for the rest of the program. A caller passes the names through ColumnsNamed, which checks them
 * and puts the cell's own columns first, and then through ColumnsShown, which drops a column whose
 * values match its sameAs twin in every cell. ReportColumn::Value either calls a column's own
 * reader or falls back to the figure's median and spread.
 */
#include "reports/report_columns.h"

#include "figures/cell_runs.h"
#include "reports/printable_text.h"
#include "reports/table_summary.h"
#include "reports/text_table.h"

#include <algorithm>
#include <sstream>
#include <string_view>

namespace {

// A size of 0 KiB is a reading that failed (or a report from before it was taken): a
// running program and a buffer that took a tick each hold a page at least.
std::string Kib(int64_t kib) {
    // Zero or a negative size both become "-", so a failed reading never shows as a real size: 0
    // gives "-", 2048 gives "2048".
    return kib > 0 ? std::to_string(kib) : "-";
}

// The distinct values of one field of the cells, in the order the sweep ran them.
template <typename Field> std::string Distinct(const SweepReport& report, Field field) {
    // seen keeps each value at its first appearance, so rates 30, 60, 30 give "30, 60"; a report
    // with no cells gives "-".
    std::vector<std::string> seen;
    for (const CellResult& c : report.cells)
        if (std::find(seen.begin(), seen.end(), field(c)) == seen.end())
            seen.push_back(field(c));
    std::string list;
    for (const std::string& s : seen)
        list += (list.empty() ? "" : ", ") + s;
    return list.empty() ? "-" : list;
}

// What spoils some of a cell's figures, as the table names it after the update mode.
std::string CellMarks(const CellResult& c) {
    std::string marks;
    // Each flag counts only when it is present and true, so an older report that lacks the reading
    // adds no mark. Each mark starts with a blank and they come in this fixed order, for example
    // "Client Forced (obscured) (resized)".
    for (const auto& [mark, name] : {std::pair(c.obscured, " (obscured)"),
                                     std::pair(c.resized, " (resized)"),
                                     std::pair(c.screenResized, " (screen resized)")})
        if (mark.value_or(false))
            marks += name;
    // The compositor flag sits in the optional path, so the path is checked before it is read.
    if (c.path && c.path->compositorChanged.value_or(false))
        marks += " (compositor changed)";
    return marks;
}

std::string SecondsPerCell(const SweepReport& report) {
    // The empty case returns before any indexing, because seconds[0] would not exist.
    if (report.cells.empty())
        return "-";
    std::vector<double> seconds;
    for (const CellResult& c : report.cells)
        seconds.push_back(c.seconds);
    // nth_element works on the copy and takes the element at size / 2. For an even count that is
    // the upper of the two middle values, not their mean: with {1, 2, 3, 4}, index 2 gives 3.
    std::nth_element(seconds.begin(), seconds.begin() + long(seconds.size() / 2), seconds.end());
    return Figure(seconds[seconds.size() / 2], 2) + " (median of the cells)";
}

// The cell's figure (the median of its runs) and, over two runs or more that measured it,
// "±" half their interquartile range.
std::string WithSpread(const CellResult& cell, const FigureInfo& figure, int decimals) {
    // The spread is added only when FigureSpread gives one and more than one run measured the
    // figure, so a single run shows the bare median. An interquartile range of 0.8 at 1 decimal
    // adds " ±0.4".
    std::string text = OrDash(figure.get(cell), decimals);
    if (const auto spread = FigureSpread(cell, figure);
        spread && FigureRuns(cell, figure).size() > 1)
        text += " ±" + Shown(spread->Iqr() / 2, decimals);
    return text;
}

std::string RunsPerCell(const SweepReport& report) {
    // A report without settings has no known run count.
    if (!report.settings)
        return "-";
    std::string text = std::to_string(report.settings->runs);
    if (report.settings->runs > 1)
        text += " (each figure the median of the cell's runs, ± half their interquartile range)";
    return text;
}

std::string Load(const std::optional<LoadAverage>& load) {
    if (!load)
        return "-";
    // The three averages come in the order 1, 5 and 15 minutes, each with 2 decimals.
    return Figure((*load)[0], 2) + ", " + Figure((*load)[1], 2) + ", " + Figure((*load)[2], 2);
}

std::string WithSpread(const CellResult& cell, const char* name, int decimals) {
    // Looks the figure up by name on every call. The shown/s and scr lat columns use this to
    // switch figures per cell.
    return WithSpread(cell, FigureNamed(name), decimals);
}

// The column of one figure, named as the figure is.
ReportColumn FigureColumn(const char* name, const char* heading, const char* meaning,
                          int decimals, TStyle (*mark)(const CellResult&) = nullptr,
                          const char* sameAs = nullptr) {
    // value is left nullptr, so ReportColumn::Value falls back to this figure and its decimals;
    // figure columns are always right-aligned.
    return {name, heading, meaning, TAlign::Right, nullptr, mark, sameAs, &FigureNamed(name),
            decimals};
}

} // namespace

std::string ReportColumn::Value(const CellResult& cell) const {
    // A column's own reader wins; only without one is the figure read.
    return value ? value(cell) : WithSpread(cell, *figure, decimals);
}

std::string CompositorText(const MachineInfo& m) {
    // There are three cases: nothing recorded, recorded but absent, and a compositor whose name
    // defaults to "unnamed", with its pid added when it is known.
    if (!m.compositorRecorded)
        return "not recorded";
    if (!m.compositor)
        return "no compositor";
    return m.compositor->name.value_or("unnamed") +
           (m.compositor->pid ? " (pid " + std::to_string(*m.compositor->pid) + ")" : "");
}

std::string CompositorLine(const SweepReport& r) {
    const std::string text = CompositorText(r.machine);
    // The "compositor: " prefix is used only when there is a compositor or nothing was recorded,
    // so the absent case reads "no compositor" and not "compositor: no compositor".
    const std::string line =
        r.machine.compositor || !r.machine.compositorRecorded ? "compositor: " + text : text;
    // The names are the compositors' own, printed on a terminal.
    if (!r.machine.waylandOutput)
        return Printable(line);
    // The Wayland output adds a second line, and Printable covers the whole text, the output's
    // name included.
    return Printable(line + "\nshown/s and scr lat at the Wayland output: " +
                     *r.machine.waylandOutput);
}

std::vector<ReportFact> ReportFacts(const SweepReport& r) {
    const MachineInfo& m = r.machine;
    // The facts are shown in this order, and a value that is missing or empty shows as "-". The
    // window manager reads "none" only when the compositor was recorded, since only then is its
    // absence known. The frame size shows only for a positive width.
    return {
        {"Started", r.started + (r.complete ? "" : " (cut short: not every cell was measured)")},
        {"Program", "tamrix-sweep " + r.version},
        {"Processor", m.cpu + ", " + std::to_string(m.cores) + " cores"},
        {"Kernel", m.kernel.empty() ? "-" : m.kernel},
        {"X server", m.xServer.empty() ? "-" : m.xServer},
        {"X server's program", m.xServerProgram.value_or("-")},
        {"Screen", m.screen.empty() ? "-" : m.screen},
        {"Display", m.display.value_or("-")},
        {"Refresh, Hz", m.refreshHz ? Figure(*m.refreshHz, 2) : "-"},
        {"Window manager", m.windowManager.value_or(m.compositorRecorded ? "none" : "-")},
        {"Compositor", CompositorText(m)},
        {"Link to the X server", LinkText(r.link)},
        {"Load average (1, 5, 15 min), start", Load(m.loadStart)},
        {"Load average (1, 5, 15 min), end", Load(m.loadEnd)},
        {"GTK", m.gtk.empty() ? "-" : m.gtk},
        {"Display policy", r.policy.empty() ? "-" : r.policy},
        {"Update modes", Distinct(r, [](const CellResult& c) { return c.updateMode; })},
        {"Display modes", Distinct(r, [](const CellResult& c) { return c.displayMode; })},
        {"Rates (per second)",
         Distinct(r, [](const CellResult& c) { return std::to_string(c.rate); })},
        {"Seconds per cell, asked", r.settings ? Figure(r.settings->seconds, 2) : "-"},
        {"Warm-up, seconds", r.settings ? Figure(r.settings->warmup, 2) : "-"},
        {"Frame, pixels", r.settings && r.settings->frameWidth > 0
                              ? std::to_string(r.settings->frameWidth) + " × " +
                                    std::to_string(r.settings->frameHeight)
                              : "-"},
        {"Seconds measured per cell", SecondsPerCell(r)},
        {"Runs per cell", RunsPerCell(r)},
    };
}

const std::vector<ReportColumn>& ReportColumns() {
    using C = const CellResult&;
    // The first kCellColumns entries must stay the cell's own columns (mode, figure, rate),
    // because ColumnsNamed always adds those first by position.
    static const std::vector<ReportColumn> columns = {
        {"update_mode", "update mode",
         "How each frame reaches the screen (the window's Update Mode list); \"(obscured)\" "
         "when the paint box was partly covered by another window or partly off the screen "
         "at some time while the cell was measured, \"(resized)\" when its size changed "
         "then (the figures that depend on the frame's size are left out), \"(screen "
         "resized)\" when the screen's did; \"(compositor changed)\" when a compositor "
         "started, was replaced or went away during the cell.",
         TAlign::Left, [](C c) { return c.updateMode + CellMarks(c); }},
        {"display_mode", "figure", "The figure drawn (the window's Display Mode list).",
         TAlign::Left, [](C c) { return c.displayMode; }},
        {"rate", "rate", "Frames per second asked of the frame clock.", TAlign::Right,
         [](C c) { return std::to_string(c.rate); }},
        FigureColumn("ticks_per_s", "ticks/s", "Ticks the frame clock delivered per second.", 1),
        FigureColumn("frames_per_s", "frames/s",
                     "Frames the window computed per second; left out where every row reads "
                     "as ticks/s.",
                     1, nullptr, "ticks_per_s"),
        FigureColumn("paints_per_s", "paints/s", "Paints of the paint box per second.", 1),
        FigureColumn(
            "drawn_per_s", "drawn/s",
            "Whole-frame copies the X server reported drawing per second, counted "
            "from outside with the DAMAGE extension; marked on a terminal when below "
            "95 % of the rate (No Refresh never draws: its 0 is a count).",
            1,
            [](C c) { return Draws(c.updateMode) && !KeptUp(c) ? TStyle::Fault : TStyle::Plain; }),
        FigureColumn("interval_ms.median", "p50 ms",
                     "Median interval between ticks, in milliseconds; \"-\" below two ticks.", 3),
        FigureColumn("interval_ms.p99", "p99 ms",
                     "99th percentile of the intervals between ticks, in milliseconds.", 3),
        {"late_ticks", "late",
         "Ticks that came more than 1.5 intervals after the tick before; \"-\" below two "
         "ticks.",
         TAlign::Right, [](C c) { return c.intervalMs ? std::to_string(c.lateTicks) : "-"; },
         [](C c) { return c.intervalMs && c.lateTicks > 0 ? TStyle::Warning : TStyle::Plain; }},
        FigureColumn(
            "latency_ms.median", "lat p50",
            "Median time from a frame's tick to the X server's report of its copy (the n-th "
            "copy is the n-th frame presented), in ms; \"-\" when nothing was drawn.",
            3),
        FigureColumn("latency_ms.p99", "lat p99",
                     "99th percentile of that latency, in milliseconds.", 3),
        {"screen.shown_per_s", "shown/s",
         "Distinct frames that reached the screen per second: repaints of the screen over the "
         "paint box (DAMAGE on the root window) that showed a new frame, by the number each "
         "frame carries in a row of blocks along its bottom edge. Read or not: a repaint "
         "whose pixels the next one overwrote before they were read counts when a frame "
         "was presented before it that lies between the frames the reads around it showed "
         "(the JSON's read_per_s counts those read only); with --wayland-output the copies "
         "of the output that showed a new frame; \"-\" when the screen was not watched.",
         TAlign::Right,
         [](C c) {
             // When the cell has a Wayland output reading, this column reads the output's figure
             // instead of the screen's while keeping its screen.* name. CompositorLine's second
             // line tells the reader so.
             return WithSpread(c, c.output ? "output.shown_per_s" : "screen.shown_per_s", 1);
         }},
        {"screen.latency_ms.median", "scr lat",
         "Median time from a frame's tick to the first repaint of the screen that showed it, "
         "in milliseconds; \"-\" when no frame was seen.",
         TAlign::Right,
         [](C c) {
             // The latency column switches to the output's figure the same way.
             return WithSpread(
                 c, c.output ? "output.latency_ms.median" : "screen.latency_ms.median", 3);
         }},
        FigureColumn(
            "screen.pacing.low_1_percent_fps", "1 % low",
            "Of the frames shown (the screen watched): the rate, in frames per second, at the "
            "frame time where the slowest frames, summed from the slowest, make up 1 % of the "
            "time they all stayed on the screen, as CapFrameX and MSI Afterburner compute it; "
            "\"-\" when the screen was not watched or showed fewer than two frames.",
            1),
        FigureColumn("screen.pacing.low_0_1_percent_fps", "0.1 % low",
                     "The same where the slowest frames make up 0.1 % of the time.", 1),
        FigureColumn(
            "screen.pacing.percentile_1_fps", "p1 fps",
            "The plain 1st percentile of the shown frames' rates (1000 / each frame's time in "
            "ms): 1 % of the frames shown came slower.",
            1),
        FigureColumn(
            "screen.pacing.stutter_frames_percent", "stutter %",
            "Shown frames that stayed more than 2.5 times the cell's average frame time on the "
            "screen, as a share of the frames shown (the JSON and CSV give their share of the "
            "time too).",
            2),
        FigureColumn(
            "screen.animation_error_ms.p99", "anim p99",
            "99th percentile of the animation error, in milliseconds: for each two successive "
            "frames shown, the time between their ticks less the time between their showing, "
            "absolute; what moved unevenly on the screen although the ticks were even.",
            3),
        FigureColumn(
            "drawn_pacing.low_1_percent_fps", "drawn 1 % low",
            "The 1 % low of the whole-frame copies the X server reported drawing (DAMAGE), in "
            "frames per second; \"-\" when fewer than two were drawn.",
            1),
        FigureColumn(
            "cpu_us_per_frame.program", "cpu µs/frame",
            "CPU time of the window's thread over the cell divided by its frames, in "
            "microseconds. It includes the thread's cost between frames (its main loop waking, "
            "its events), so at low rates a frame seems to cost more than it does; \"-\" without "
            "frames or below the clock's step.",
            1),
        FigureColumn(
            "cpu_us_per_frame.x_server", "X µs/frame",
            "CPU time of the X server per frame, in microseconds; \"-\" when it is not known: the "
            "server runs on another machine or is reached over TCP, or the time lies below its "
            "clock's step.",
            1),
        {"peak_rss_kib", "RSS KiB",
         "The program's peak resident memory during the cell, in KiB, without the buffers of "
         "what was measured.",
         TAlign::Right, [](C c) { return Kib(c.peakRssKib); }},
        {"measuring_kib", "meas. KiB",
         "Memory of the buffers that held what the cell measured, in KiB.", TAlign::Right,
         [](C c) { return Kib(c.measuringKib); }},
    };
    return columns;
}

const std::vector<std::string>& DefaultColumnNames() {
    // Every name here must be in ReportColumns, or ColumnsNamed would throw ColumnError even when
    // no columns were asked for.
    static const std::vector<std::string> names = {
        "update_mode",       "display_mode",       "rate",
        "drawn_per_s",       "screen.shown_per_s", "screen.pacing.low_1_percent_fps",
        "interval_ms.p99",   "latency_ms.median",  "screen.latency_ms.median",
        "cpu_us_per_frame.program", "cpu_us_per_frame.x_server"};
    return names;
}

namespace {

const ReportColumn* ColumnNamed(std::string_view name) {
    // The match is exact, and the pointer points into the static list.
    for (const ReportColumn& column : ReportColumns())
        if (name == column.name)
            return &column;
    return nullptr;
}

std::string KnownColumnNames() {
    std::string known;
    // The known names are joined with ", " and end with "or all", for the error message.
    for (const ReportColumn& column : ReportColumns())
        known += std::string(column.name) + ", ";
    return known + "or " + kEveryColumn;
}

// The columns that name the cell, which every table starts with.
constexpr size_t kCellColumns = 3;

} // namespace

std::vector<const ReportColumn*> ColumnsNamed(const std::vector<std::string>& names) {
    std::vector<const ReportColumn*> chosen;
    // Duplicates are dropped by pointer, so a name given twice, or a lead column named again,
    // keeps only its first position.
    const auto add = [&](const ReportColumn* column) {
        if (std::find(chosen.begin(), chosen.end(), column) == chosen.end())
            chosen.push_back(column);
    };
    // The mode, figure and rate columns lead every table, whatever was named.
    for (size_t i = 0; i < kCellColumns; ++i)
        add(&ReportColumns()[i]);
    // Only the lone name "all" selects every column. Because no column is named "all", a list such
    // as "rate,all" fails as unknown.
    if (names.size() == 1 && names.front() == kEveryColumn) {
        for (const ReportColumn& column : ReportColumns())
            add(&column);
        return chosen;
    }
    // An empty list falls back to the defaults.
    for (const std::string& name : names.empty() ? DefaultColumnNames() : names) {
        const ReportColumn* column = ColumnNamed(name);
        if (!column)
            throw ColumnError("unknown column \"" + name + "\" (one of " + KnownColumnNames() +
                              ")");
        add(column);
    }
    return chosen;
}

std::vector<const ReportColumn*> ColumnsShown(const std::vector<const ReportColumn*>& chosen,
                                              const std::vector<CellResult>& cells) {
    std::vector<const ReportColumn*> shown;
    for (const ReportColumn* column : chosen) {
        // Only a column with sameAs can find a twin, and the twin must itself be among the chosen.
        // frames_per_s is dropped only when ticks_per_s is also chosen and reads the same in every
        // row.
        const auto twin = std::find_if(chosen.begin(), chosen.end(), [&](const ReportColumn* o) {
            return column->sameAs && o->name == std::string_view(column->sameAs);
        });
        // all_of is true for no cells, so an empty sweep drops every column whose twin was chosen.
        if (twin != chosen.end() && std::all_of(cells.begin(), cells.end(), [&](const CellResult& c) {
                return column->Value(c) == (*twin)->Value(c);
            }))
            continue;
        shown.push_back(column);
    }
    return shown;
}

namespace {

// first, then the words of meaning after it, wrapped to width with indent blanks before
// each line after the first.
std::string Wrapped(std::string line, const std::string& meaning, size_t indent, size_t width) {
    // Widths are measured with TextWidth, not bytes, so characters such as "µ" or "±" count as
    // one. The first word always joins line even if it overflows, and a word longer than width
    // stands alone on its line. An empty meaning returns line and a newline.
    std::string text;
    std::istringstream words(meaning);
    bool first = true;
    for (std::string word; words >> word; first = false) {
        // The 1 is the blank between the line and the word.
        if (!first && TextWidth(line) + 1 + TextWidth(word) > width) {
            text += line + "\n";
            line = std::string(indent, ' ') + word;
        } else {
            line += (first ? "" : " ") + word;
        }
    }
    return text + line + "\n";
}

} // namespace

std::string ColumnGlossary(size_t width) {
    // The widest heading of all columns sets one padding. Each heading is padded to it plus two
    // blanks, and wrapped meaning lines are indented 2 + widest + 2 so they line up under the
    // first.
    size_t widest = 0;
    for (const ReportColumn& column : ReportColumns())
        widest = std::max(widest, TextWidth(column.heading));
    std::string text = "Columns of the table, each with its name for --columns=LIST in\n"
                       "brackets; * marks those shown unless --columns asks for others:\n";
    const std::vector<std::string>& shown = DefaultColumnNames();
    for (const ReportColumn& column : ReportColumns()) {
        // A default column gets the " *" after its bracketed name.
        const bool byDefault = std::find(shown.begin(), shown.end(), column.name) != shown.end();
        text += Wrapped("  " + std::string(column.heading) +
                            std::string(widest - TextWidth(column.heading) + 2, ' '),
                        std::string(column.meaning) + " [" + column.name + "]" +
                            (byDefault ? " *" : ""),
                        2 + widest + 2, width);
    }
    return text;
}

std::string FigureEntry(const FigureInfo& figure) {
    std::string entry = figure.name;
    // unit is a C string, and an empty one adds no brackets.
    if (*figure.unit)
        entry += std::string(" (") + figure.unit + ")";
    return entry;
}

std::string FigureGlossary(size_t width) {
    constexpr size_t kIndent = 6;
    std::string text = "Figures of each cell in the JSON and the CSV, null or empty where\n"
                       "not measured:\n";
    // Each figure takes an entry line, then its CSV column and meaning wrapped with an indent of
    // 6.
    for (const FigureInfo& figure : CellFigureTable())
        text += "  " + FigureEntry(figure) + "\n" +
                Wrapped(std::string(kIndent, ' ') + "CSV " + figure.column + ". ", figure.meaning,
                        kIndent, width);
    return text;
}
