/*
 * Writes a sweep in the OpenMetrics text format. First comes an info gauge carrying the machine
 * and program as labels, then one gauge family per run figure with one sample per cell. FamilyOf
 * derives each family's name and unit from the figure's name, moving a recognised unit token to
 * the end and scaling values into the base unit. Two sets keep family names and series unique, so
 * the first figure or cell to claim one wins. The text ends with the "# EOF" line the format
 * requires.
 */
#include "reports/openmetrics.h"

#include "figures/cell_runs.h"
#include "reports/report_columns.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr const char* kPrefix = "tamrix_sweep_";

// The units the figures' names hold, and the base units a collector expects instead
// (seconds, bytes, ratios), with the factor to them: times, over.
struct UnitName {
    const char* token;
    const char* unit;
    double times, over;
};
// A value is converted as value × times / over. For example, 250 ms becomes 0.25 seconds, 4 kib
// becomes 4096 bytes, and 50 percent becomes a ratio of 0.5.
constexpr UnitName kUnits[] = {{"ms", "seconds", 1, 1000},    {"us", "seconds", 1, 1e6},
                               {"seconds", "seconds", 1, 1},  {"kib", "bytes", 1024, 1},
                               {"bytes", "bytes", 1, 1},      {"percent", "ratio", 1, 100},
                               {"hz", "hertz", 1, 1}};

struct Family {
    std::string name, unit;
    double times = 1, over = 1;
    // When true, the HELP text names the unit the values were converted into.
    bool Scaled() const { return times != 1 || over != 1; }
};

// "screen.latency_ms.median" -> tamrix_sweep_screen_latency_median_milliseconds, whose unit
// ends its name as OpenMetrics asks; "drawn_per_s" -> tamrix_sweep_drawn_per_second.
Family FamilyOf(const std::string& figure) {
    std::vector<std::string> tokens;
    std::string token;
    // Appending "." flushes the last token. Consecutive separators produce no empty tokens.
    for (const char c : figure + ".") {
        if (c == '.' || c == '_') {
            if (!token.empty())
                tokens.push_back(token);
            token.clear();
        } else {
            token += char(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    Family family;
    std::string name = kPrefix;
    for (size_t i = 0; i < tokens.size(); ++i) {
        // A "s" that follows "per" is spelt "second". For example, "drawn_per_s" gives
        // tamrix_sweep_drawn_per_second with no unit, because "s" alone is not in kUnits.
        const bool perSecond = tokens[i] == "s" && i > 0 && tokens[i - 1] == "per";
        const auto unit = std::find_if(std::begin(kUnits), std::end(kUnits),
                                       [&](const UnitName& u) { return tokens[i] == u.token; });
        // Only the first unit token becomes the unit. A later one stays in the name as an ordinary
        // word. For example, a figure "cpu_percent" would give tamrix_sweep_cpu_ratio, with its
        // values divided by 100.
        if (unit != std::end(kUnits) && family.unit.empty()) {
            family.unit = unit->unit;
            family.times = unit->times;
            family.over = unit->over;
            continue;
        }
        name += (perSecond ? "second" : tokens[i]) + "_";
    }
    if (!family.unit.empty())
        name += family.unit + "_";
    // Drops the trailing underscore. The name always holds at least the prefix, so it is never
    // empty here.
    name.pop_back();
    family.name = name;
    return family;
}

// A list's entry as the command line's short names spell it: "Client Forced" -> client-forced.
std::string ShortName(const std::string& entry) {
    // Spaces become hyphens and letters become lower case. Every other character is kept.
    std::string name;
    for (const char c : entry)
        name += c == ' ' ? '-' : char(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// The shortest text that reads back as the same double.
std::string Number(double value) {
    char text[64];
    // to_chars without a format writes the shortest round-trip form and no terminator, so the
    // returned pointer marks the end.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::string Labels(const std::vector<std::pair<std::string, std::string>>& labels) {
    std::string text = "{";
    for (const auto& [name, value] : labels)
        text += (text.size() > 1 ? "," : "") + name + "=\"" + EscapedLabel(value) + "\"";
    return text + "}";
}

// HELP text on one line, escaped as the format asks: as a label's, but for its quotes.
std::string Help(const std::string& text) {
    std::string help;
    for (const char c : text)
        help += c == '"' ? std::string(1, c) : EscapedLabel(std::string(1, c));
    return help;
}

} // namespace

// Backslashes and quotes get a backslash, and a newline becomes "\n". So a"b reads a\"b inside the
// label's quotes.
std::string EscapedLabel(const std::string& value) {
    std::string text;
    for (const char c : value) {
        if (c == '\\' || c == '"')
            text += {'\\', c};
        else if (c == '\n')
            text += "\\n";
        else
            text += c;
    }
    return text;
}

std::string ReportOpenMetrics(const SweepReport& r) {
    // A missing display or server becomes an empty label, so every sample carries the same label
    // set.
    const std::string display = r.machine.display.value_or("");
    const std::string server = r.machine.xServerProgram.value_or("");
    std::string text = "# HELP tamrix_sweep_info The machine and program a sweep measured.\n"
                       "# TYPE tamrix_sweep_info gauge\n"
                       "tamrix_sweep_info" +
                       Labels({{"version", r.version},
                               {"started", r.started},
                               {"complete", r.complete ? "true" : "false"},
                               {"cpu", r.machine.cpu},
                               {"cores", std::to_string(r.machine.cores)},
                               {"kernel", r.machine.kernel},
                               {"x_server", r.machine.xServer},
                               {"screen", r.machine.screen},
                               {"gtk", r.machine.gtk},
                               {"compositor", CompositorText(r.machine)},
                               {"display", display},
                               {"server", server}}) +
                       " 1\n";
    std::set<std::string> families, series;
    for (const FigureInfo* figure : RunFigures()) {
        const Family family = FamilyOf(figure->name);
        // insert's second is false when an earlier figure already produced this family name.
        if (!families.insert(family.name).second)
            continue; // two figures of one name: the first stands
        std::string samples;
        for (const CellResult& c : r.cells) {
            const std::optional<double> value = figure->get(c);
            // Absent values and non-finite ones (NaN, infinity) are left out rather than written.
            if (!value || !std::isfinite(*value))
                continue;
            // The display mode is given under the label "figure". The display and server labels
            // are repeated on every sample.
            const std::string labels = Labels({{"update_mode", ShortName(c.updateMode)},
                                               {"rate", std::to_string(c.rate)},
                                               {"figure", ShortName(c.displayMode)},
                                               {"display", display},
                                               {"server", server}});
            // Two cells with identical labels would form the same series; only the first cell's
            // value is written.
            if (series.insert(family.name + labels).second)
                samples += family.name + labels + " " + Number(*value * family.times / family.over) + "\n";
        }
        // A family with no samples gets no HELP or TYPE lines.
        if (samples.empty())
            continue;
        text += "# HELP " + family.name + " " +
                Help("The cell's " + std::string(figure->name) + ", as the JSON report names it" +
                     (family.Scaled() ? ", in " + family.unit : std::string()) + ".") +
                "\n# TYPE " + family.name + " gauge\n";
        // A UNIT line appears only when a unit token was found; the family's name already ends in
        // that unit.
        if (!family.unit.empty())
            text += "# UNIT " + family.name + " " + family.unit + "\n";
        text += samples;
    }
    return text + "# EOF\n";
}
