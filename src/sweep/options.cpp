/*
 * Turns the program's arguments into the options of each command. CommandOf reads only the word
 * after the program's name. ParseSweepOptions, ParseCompareOptions and ParseServersOptions each
 * bind GLib option entries to OwnedString and gboolean locals, let Parse fill them, then check and
 * convert each value into its options struct, raising UsageError at the first bad one. Names from
 * the window's lists are matched through ShortName, so any case, and hyphens for blanks, are
 * accepted. Checks that span several options (one display, each cell named once, distinct outputs)
 * run only after every value is read. --wayland-output reaches the parse through a thread_local
 * that its callback sets and that ParseSweepOptions resets first.
 */
#include "sweep/options.h"

#include "figures/cell_runs.h"
#include "reports/compare.h"
#include "reports/report_columns.h"
#include "reports/whole_file.h"
#include "sweep/edit_distance.h"
#include "sweep/option_parsing.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <memory>
#include <tuple>

namespace {

// The upper bound Rate accepts; the message in Rate spells the same 1 to 1000.
constexpr int kHighestRate = 1000;
// The words CommandOf compares with argv[1], exactly and in case; StrayWord checks the first two.
const char* const kCompare = "compare";
const char* const kServers = "servers";
const char* const kAb = "ab";
// A word at most this many letters off a command is taken for a typing error of it.
constexpr size_t kCloseToCommand = 2;
// A cell shorter than a tenth of a second holds too few ticks to mean anything; one over
// an hour is a typing error, and would size the tick store past what the machine holds.
constexpr double kShortestCell = 0.1, kLongestPhase = 3600;

// --wayland-output takes its name optionally, which GLib gives only to a callback.
thread_local std::optional<std::string> t_waylandOutput;
// GLib passes a null value when the option comes without =NAME; it is stored as "" so the sweep
// watches the first output. Returning TRUE accepts the option.
gboolean OnWaylandOutput(const gchar*, const gchar* value, gpointer, GError**) {
    t_waylandOutput = value ? value : "";
    return TRUE;
}

// The entry of the list that name spells, in any case, with blanks or hyphens.
std::string Entry(const std::string& option, const std::string& what, const std::string& name,
                  const std::vector<std::string>& entries) {
    // Both sides go through ShortName, so "client-forced", "Client Forced" and "CLIENT forced" all
    // pick the entry "Client Forced"; the first entry that matches wins.
    for (const std::string& entry : entries)
        if (ShortName(entry) == ShortName(name))
            return entry;
    // Comma-joins every entry so the message lists what could have been typed.
    std::string known;
    for (const std::string& entry : entries)
        known += (known.empty() ? "" : ", ") + entry;
    throw UsageError("--" + option + ": unknown " + what + " \"" + name + "\" (one of " + known +
                     ")");
}

std::vector<std::string> Entries(const std::string& option, const std::string& what,
                                 const std::string& value, const std::vector<std::string>& entries) {
    // "all" in any ASCII case gives the whole list in its own order; otherwise each comma item is
    // resolved in the order typed. Repeats pass here and are caught by CheckOnce later.
    if (g_ascii_strcasecmp(value.c_str(), "all") == 0)
        return entries;
    std::vector<std::string> chosen;
    for (const std::string& name : CommaList(option, value))
        chosen.push_back(Entry(option, what, name, entries));
    return chosen;
}

// At most four digits and nothing else, so std::stoi cannot overflow and no sign, blank or
// fraction gets through; "0500" gives 500, while "0", "1001", "-5" and "" all end up outside 1 to
// 1000 and fail.
int Rate(const std::string& text) {
    const bool digits = !text.empty() && text.size() <= 4 &&
                        text.find_first_not_of("0123456789") == std::string::npos;
    const int rate = digits ? std::stoi(text) : 0;
    if (rate < 1 || rate > kHighestRate)
        throw UsageError("--rates: \"" + text + "\" is not a rate from 1 to 1000");
    return rate;
}

// %g keeps the bounds in the message short: 0.1 and 3600 rather than 0.100000 and 3600.000000.
std::string Plain(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// g_ascii_strtod reads '.' as the decimal point whatever the locale. The whole text must be
// consumed, errno catches overflow and isfinite refuses inf and nan. "--seconds=0.05" fails with
// "from 0.1 to 3600"; --warmup passes 0 as its lowest.
double Seconds(const std::string& option, const std::string& text, double lowest) {
    char* end = nullptr;
    errno = 0;
    const double value = g_ascii_strtod(text.c_str(), &end);
    const bool number = !text.empty() && end && *end == '\0' && errno == 0 && std::isfinite(value);
    if (!number || value < lowest || value > kLongestPhase)
        throw UsageError("--" + option + ": \"" + text + "\" is not a number of seconds from " +
                         Plain(lowest) + " to " + Plain(kLongestPhase));
    return value;
}

// The suffix is compared in any case, and the path must be longer than it, so "x.PNG" passes and
// ".svg" alone is refused.
std::string PlotFile(const std::string& path) {
    const auto endsWith = [&](const char* suffix) {
        const size_t n = std::strlen(suffix);
        return path.size() > n && g_ascii_strcasecmp(path.c_str() + path.size() - n, suffix) == 0;
    };
    if (!endsWith(".svg") && !endsWith(".png"))
        throw UsageError("--plot: \"" + path + "\" must end in .svg or .png");
    return path;
}

// These overloads let CheckOnce's message quote a name but print a rate bare.
std::string Spelled(const std::string& entry) { return "\"" + entry + "\""; }
std::string Spelled(int rate) { return std::to_string(rate); }

// A cell named twice would be measured twice and reported as two cells.
template <typename T> void CheckOnce(const std::string& option, const std::vector<T>& items) {
    // Each item is compared only with those after it, so the first one that repeats is named:
    // --rates=10,100,10 reports 10.
    for (size_t i = 0; i < items.size(); ++i)
        if (std::find(items.begin() + long(i) + 1, items.end(), items[i]) != items.end())
            throw UsageError("--" + option + " names " + Spelled(items[i]) +
                             " more than once; name each once");
}

// Two outputs that lead to one file would each replace the other's report.
void CheckOutputsDiffer(const std::vector<std::pair<const char*, std::string>>& outputs) {
    // Every pair is compared once; an output not given is an empty path and is skipped. Two
    // outputs that both name standard output get their own message.
    for (size_t i = 0; i < outputs.size(); ++i)
        for (size_t j = i + 1; j < outputs.size(); ++j) {
            const auto& [first, path] = outputs[i];
            const auto& [second, other] = outputs[j];
            if (path.empty() || other.empty() || OutputIdentity(path) != OutputIdentity(other))
                continue;
            const std::string both = std::string("--") + first + " and --" + second;
            if (NamesStandardOutput(path))
                throw UsageError(both + " cannot both go to standard output");
            throw UsageError(both + " name the same file \"" + other + "\"; give each its own");
        }
}

// A word left over after the options: a command typed wrongly, or in the wrong place, is
// named as such.
UsageError StrayWord(const std::string& word) {
    // An exact match means the command came after an option, since CommandOf looks only at
    // argv[1]. Otherwise a word within two edits, such as "compre", is taken for a typo; compare
    // is tried before servers.
    for (const char* command : {kCompare, kServers}) {
        const size_t distance = EditDistance(word, command);
        if (distance == 0)
            return UsageError("the command \"" + word + "\" comes first: tamrix-sweep " + word +
                              " ...");
        if (distance <= kCloseToCommand)
            return UsageError("unknown command \"" + word + "\": did you mean \"" + command +
                              "\"?");
    }
    return UsageError("unexpected argument \"" + word + "\"");
}

} // namespace

// Splits at the last colon. The part after it must be digits and dots, not starting with a dot,
// and must be non-empty, which the check above guarantees before number[0] is read. ":1",
// "unix:0.1" and "localhost:2" pass; "host:0", "localhost:" and ":.0" fail.
bool IsLocalDisplay(const std::string& name) {
    const size_t colon = name.rfind(':');
    if (colon == std::string::npos || colon + 1 == name.size())
        return false;
    const std::string host = name.substr(0, colon), number = name.substr(colon + 1);
    if (number.find_first_not_of("0123456789.") != std::string::npos || number[0] == '.')
        return false;
    for (const char* local : {"", "unix", "localhost", "127.0.0.1"})
        if (host == local)
            return true;
    return false;
}

// "Client Forced" gives "client-forced"; Trimmed runs first, and only blanks become hyphens, so
// other characters stay as they are, lower-cased.
std::string ShortName(const std::string& name) {
    std::string spelled = Trimmed(name);
    for (char& c : spelled)
        c = c == ' ' ? '-' : g_ascii_tolower(c);
    return spelled;
}

// A first pass finds the longest entry across all three lists, so the short names form one column:
// with width 13, "Unity" is followed by 10 spaces.
std::string ListsText(const WindowLists& lists) {
    const auto all = {std::pair{"update modes (--modes):", &lists.updateModes},
                      std::pair{"display modes (--display-modes):", &lists.displayModes},
                      std::pair{"policies (--policy):", &lists.policies}};
    size_t width = 0; // of the longest name: the short names form one column
    for (const auto& [heading, entries] : all)
        for (const std::string& entry : *entries)
            width = std::max(width, entry.size());
    std::string text;
    for (const auto& [heading, entries] : all) {
        text += std::string(heading) + "\n";
        for (const std::string& entry : *entries)
            text += "  " + entry + std::string(width - entry.size() + 2, ' ') + ShortName(entry) +
                    "\n";
    }
    return text;
}

// Anything but an exact command word in argv[1], or no argument at all, is a sweep.
TCommand CommandOf(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], kCompare) == 0)
        return TCommand::Compare;
    if (argc > 1 && std::strcmp(argv[1], kServers) == 0)
        return TCommand::Servers;
    if (argc > 1 && std::strcmp(argv[1], kAb) == 0)
        return TCommand::Ab;
    return TCommand::Sweep;
}

// Declares the options, lets GLib parse them, then checks and converts them. The order matters:
// lone options come first, cross-option checks come last, and the first failure raises UsageError.
SweepOptions ParseSweepOptions(int argc, char** argv, const WindowLists& lists) {
    OwnedString display, modes, rates, displayModes, figures, policy, seconds, warmup, json, csv,
        plot;
    OwnedString markdown, html, frames, openMetrics, runs, viewer, link, clientDisplay,
        columns;
    gboolean xvfb = FALSE, version = FALSE, list = FALSE;
    // GLib writes each string it parses into the bound .text, and the OwnedString frees it. The
    // entry of all nulls ends the table.
    const GOptionEntry entries[] = {
        {"version", 0, 0, G_OPTION_ARG_NONE, &version, "Print the program's version and end", nullptr},
        {"list", 0, 0, G_OPTION_ARG_NONE, &list,
         "Print the update modes, display modes and policies, and end", nullptr},
        {"display", 0, 0, G_OPTION_ARG_STRING, &display.text, "The X display to use", "D"},
        {"xvfb", 0, 0, G_OPTION_ARG_NONE, &xvfb, "Run on a private Xvfb of its own", nullptr},
        {"modes", 0, 0, G_OPTION_ARG_STRING, &modes.text, "Update modes, or all (default all)", "LIST"},
        {"rates", 0, 0, G_OPTION_ARG_STRING, &rates.text,
         "Frame rates from 1 to 1000 (default 1,10,100,500,1000)", "LIST"},
        {"display-modes", 0, 0, G_OPTION_ARG_STRING, &displayModes.text,
         "Display modes, or all (default Unity)", "LIST"},
        // The name it had before a figure meant a measured value.
        {"figures", 0, G_OPTION_FLAG_HIDDEN, G_OPTION_ARG_STRING, &figures.text, nullptr, "LIST"},
        {"policy", 0, 0, G_OPTION_ARG_STRING, &policy.text, "Slow, Fast or Off (default Slow)", "P"},
        {"seconds", 0, 0, G_OPTION_ARG_STRING, &seconds.text, "Seconds measured per cell (default 5)", "S"},
        {"warmup", 0, 0, G_OPTION_ARG_STRING, &warmup.text, "Seconds before each cell (default 1)", "S"},
        {"json", 0, 0, G_OPTION_ARG_FILENAME, &json.text, "Write the report as JSON", "FILE"},
        {"csv", 0, 0, G_OPTION_ARG_FILENAME, &csv.text, "Write the cells as CSV", "FILE"},
        {"plot", 0, 0, G_OPTION_ARG_FILENAME, &plot.text, "Draw the plot (.svg or .png)", "FILE"},
        {"markdown", 0, 0, G_OPTION_ARG_FILENAME, &markdown.text,
         "Write the table as Markdown, with the machine and settings", "FILE"},
        {"html", 0, 0, G_OPTION_ARG_FILENAME, &html.text,
         "Write one self-contained page: table, plot, machine, settings, glossary", "FILE"},
        {"columns", 0, 0, G_OPTION_ARG_STRING, &columns.text,
         "The table's columns by the names below, or all (default: the figures read first)",
         "LIST"},
        {"frames", 0, 0, G_OPTION_ARG_FILENAME, &frames.text,
         "Write every frame of every cell and run as CSV, a row each: its tick, present, copy, "
         "showing on the screen and at the viewer",
         "FILE"},
        {"openmetrics", 0, 0, G_OPTION_ARG_FILENAME, &openMetrics.text,
         "Write the cells' figures as OpenMetrics text, for node_exporter's textfile collector",
         "FILE"},
        {"runs", 0, 0, G_OPTION_ARG_STRING, &runs.text,
         "Measure every cell N times, the whole grid once per run (1 to 100, default 1)", "N"},
        {"viewer", 0, 0, G_OPTION_ARG_STRING, &viewer.text,
         "Count what a VNC viewer of its own receives from the loopback server URL "
         "(vnc://HOST:PORT): updates, frames shown, torn updates, latency",
         "URL"},
        {"link", 0, 0, G_OPTION_ARG_STRING, &link.text,
         "Reach the display through a delay line of DELAY_MS each way, capped at MBIT Mbit/s",
         "DELAY_MS[,MBIT]"},
        {"wayland-output", 0, G_OPTION_FLAG_OPTIONAL_ARG, G_OPTION_ARG_CALLBACK,
         reinterpret_cast<gpointer>(OnWaylandOutput),
         "Count what the output NAME (or the first) of the wlroots compositor of WAYLAND_DISPLAY "
         "shows: its frames, frames shown, dropped, latency; the table's shown/s and scr lat "
         "come from it",
         "NAME"},
        {"client-display", 0, 0, G_OPTION_ARG_STRING, &clientDisplay.text,
         "Count what a remote client shows on its own X display D of this machine: frames, "
         "frames shown, torn frames, latency",
         "D"},
        {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};
    OptionContext context("- measure a display path with the Tamrix Display window");
    g_option_context_set_summary(context.context,
                                 "Runs the window through a grid of update modes, frame rates and "
                                 "figures,\nand reports per cell what the window and the X server "
                                 "did.\nAlso: tamrix-sweep compare OLD.json NEW.json [--threshold=PCT]\n"
                                 "        [--markdown=FILE] [--gate=LIST] [--strict] [--wide]\n"
                                 "      tamrix-sweep ab --a=OPTIONS --b=OPTIONS --json-a=FILE "
                                 "--json-b=FILE ...\n"
                                 "      tamrix-sweep servers NAME=REPORT.json... [--plot=FILE]");
    // The glossaries are wrapped to this width so they fit an 80-column terminal.
    constexpr size_t kHelpWidth = 79;
    const std::string description =
        ColumnGlossary(kHelpWidth) +
        "\nA summary under the table gives the highest rate at which every mode kept up\n"
        "(drew at least 95 % of the rate) and the mode with the lowest median latency at\n"
        "the highest rate; a line names the files written. On a terminal the table is\n"
        "coloured, unless NO_COLOR is set.\n\n" +
        FigureGlossary(kHelpWidth) +
        "The JSON's schema is tamrix-sweep/2; man tamrix-sweep says more of what each\n"
        "figure means.\n\n" +
        "Modes, display modes and policies are named as --list prints them, in any case:\n"
        "with blanks, or with hyphens and no quotes (--modes=client-forced,no-refresh).\n\n"
        "With --runs=N the grid is measured N times over, one whole pass after another,\n"
        "so that a slow stretch of the machine does not fall on one cell. Each figure\n"
        "is then the median of the cell's runs, and with N above 1 the table gives it\n"
        "as \"median ±h\", where h is half the interquartile range of the runs. The\n"
        "JSON keeps every run and each figure's median, minimum, maximum and\n"
        "interquartile range; the CSV has one row per run of each cell. A sweep cut\n"
        "short keeps the runs it finished: a cell holds those of its own.\n\n"
        "compare gives each figure a verdict: worse (past the threshold the worse way\n"
        "and significant by the two-sided Mann-Whitney U test of the runs after Holm's\n"
        "correction over every gated figure compared, p < 0.05), same (its 95 % interval\n"
        "inside the threshold, or the test far from significance), or unknown (more runs\n"
        "needed; it says about how many). Only a gated figure that is worse fails it\n"
        "(--gate, default drawn,shown,latency; unknown too with --strict). A warning\n"
        "says when the runs are too few for any change ever to be significant.\n\n"
        "tamrix-sweep ab --a=OPTIONS --b=OPTIONS --json-a=FILE --json-b=FILE [--runs=N]\n"
        "[--a-env=NAME=VALUE] [--a-before=COMMAND] [the same for b] [SWEEP OPTIONS...]\n"
        "measures two sides in turns, A B B A A B B A ..., each turn one pass of the\n"
        "grid with that side's options, N turns a side (default 10), writes both reports\n"
        "and compares B with A, with compare's options and exit status.\n\n"
        "With --client-display=D (a display of this machine), the screen of a remote\n"
        "client gives each cell a client: display, frames_per_s (repaints over the\n"
        "paint box, found there by its markers), shown_per_s, torn_per_s and\n"
        "latency_ms. With --wayland-output[=NAME], a wlroots compositor's output gives\n"
        "each cell an output: name, refresh_hz, frames_per_s (copies of the output that\n"
        "changed over the paint box), shown_per_s, dropped_percent and latency_ms (to\n"
        "the compositor's time of the output frame). Both are null without the option;\n"
        "their figures are null where the paint box was not found and followed.";
    g_option_context_set_description(context.context, description.c_str());
    g_option_context_add_main_entries(context.context, entries, nullptr);
    // Resetting keeps a value from an earlier parse on this thread from standing in for an option
    // that was not given.
    t_waylandOutput.reset();
    // Parse leaves in argv only what is not an option, so anything past argv[0] is a stray word.
    Parse(context.context, argc, argv, "tamrix-sweep --help");
    if (argc > 1)
        throw StrayWord(argv[1]);

    SweepOptions options;
    options.version = version;
    options.list = list;
    options.display = display.Value();
    options.xvfb = xvfb;
    // Checked before the lists so that this clash is reported first.
    if (options.xvfb && display.Given())
        throw UsageError("--display and --xvfb exclude each other");
    options.modes = modes.Given() ? Entries("modes", "update mode", modes.Value(), lists.updateModes)
                                  : lists.updateModes;
    // --figures is a hidden alias of --display-modes; displayOption keeps whichever spelling was
    // given, so later messages and CheckOnce name it as the user typed it.
    if (displayModes.Given() && figures.Given())
        throw UsageError("--display-modes and --figures are one option: give it once");
    const auto& [displayOption, displayValue] = displayModes.Given()
                                                    ? std::pair{"display-modes", &displayModes}
                                                    : std::pair{"figures", &figures};
    // Without either option, only the first display mode is measured; at(0) throws if the window's
    // list is empty.
    options.displayModes = displayValue->Given() ? Entries(displayOption, "display mode",
                                                           displayValue->Value(), lists.displayModes)
                                                 : std::vector<std::string>{lists.displayModes.at(0)};
    if (rates.Given())
        for (const std::string& text : CommaList("rates", rates.Value()))
            options.rates.push_back(Rate(text));
    else
        options.rates = {1, 10, 100, 500, 1000};
    // A policy is a single entry, not a list, so Entry is used directly; without the option the
    // first policy is chosen.
    options.policy = policy.Given() ? Entry("policy", "display policy", Trimmed(policy.Value()),
                                            lists.policies)
                                    : lists.policies.at(0);
    // Seconds per cell must be at least 0.1, while warmup may be 0.
    if (seconds.Given())
        options.seconds = Seconds("seconds", seconds.Value(), kShortestCell);
    if (warmup.Given())
        options.warmup = Seconds("warmup", warmup.Value(), 0);
    options.json = json.Value();
    options.csv = csv.Value();
    if (plot.Given())
        options.plot = PlotFile(plot.Value());
    if (columns.Given())
        options.columns = Columns(columns.Value());
    // "--json=" is refused, but an absent --json leaves the path empty, and empty means that
    // output is not written.
    if (json.Given() && json.Value().empty())
        throw UsageError("--json needs a file name");
    if (csv.Given() && csv.Value().empty())
        throw UsageError("--csv needs a file name");
    // The four page outputs share these checks. "-" is refused because standard output carries the
    // table.
    for (const auto& [name, given, chosen] : {std::tuple{"markdown", &markdown, &options.markdown},
                                              std::tuple{"html", &html, &options.html},
                                              std::tuple{"frames", &frames, &options.frames},
                                              std::tuple{"openmetrics", &openMetrics,
                                                         &options.openMetrics}}) {
        if (given->Given() && given->Value().empty())
            throw UsageError(std::string("--") + name + " needs a file name");
        if (given->Value() == "-") // the table goes there
            throw UsageError(std::string("--") + name + " cannot go to standard output (-)");
        *chosen = given->Value();
    }
    if (runs.Given())
        options.runs = Runs(runs.Value());
    if (viewer.Given()) {
        // ParseViewerAddress gives an empty optional for anything it refuses, and the message then
        // spells what it accepts.
        options.viewer = ParseViewerAddress(Trimmed(viewer.Value()));
        if (!options.viewer)
            throw UsageError("--viewer: \"" + viewer.Value() +
                             "\" is not vnc://HOST:PORT with a loopback host (localhost, "
                             "127.0.0.1, [::1]) and a port from 1 to 65535");
    }
    if (link.Given()) {
        try {
            // The parser's own reason is kept and prefixed with the option, so a bad --link still
            // shows as a UsageError.
            options.link = ParseLinkSettings(link.Value());
        } catch (const std::invalid_argument& e) {
            throw UsageError(std::string("--link: ") + e.what());
        }
    }
    if (t_waylandOutput)
        options.waylandOutput = Trimmed(*t_waylandOutput);
    if (clientDisplay.Given()) {
        options.clientDisplay = Trimmed(clientDisplay.Value());
        // Checked after trimming, while the message quotes the value as typed.
        if (!IsLocalDisplay(*options.clientDisplay))
            throw UsageError("--client-display: \"" + clientDisplay.Value() +
                             "\" is not an X display of this machine (:N, unix:N or "
                             "localhost:N): the latency needs the machine's one clock");
    }
    // These run after every list is read. With neither display option given, displayOption is
    // "figures", but the list then holds a single entry and cannot repeat.
    CheckOnce("modes", options.modes);
    CheckOnce(displayOption, options.displayModes);
    CheckOnce("rates", options.rates);
    CheckOutputsDiffer({{"json", options.json},
                        {"csv", options.csv},
                        {"plot", options.plot},
                        {"markdown", options.markdown},
                        {"html", options.html},
                        {"frames", options.frames},
                        {"openmetrics", options.openMetrics}});
    return options;
}

// ParseCommand returns the program's name first, so exactly three strings means two reports. Into
// runs last and may still raise UsageError for a bad verdict value.
CompareOptions ParseCompareOptions(int argc, char** argv) {
    VerdictEntries verdict;
    std::vector<GOptionEntry> entries = verdict.Entries();
    // GLib needs an all-null entry to end the table; VerdictEntries leaves it off.
    entries.push_back({nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr});
    const std::vector<std::string> rest = ParseCommand(
        "compare OLD.json NEW.json - compare two sweeps cell by cell", entries.data(), argc, argv);
    if (rest.size() != 3)
        throw UsageError("compare takes two reports: compare OLD.json NEW.json [--threshold=PCT]");
    CompareOptions options;
    options.older = rest[1];
    options.newer = rest[2];
    verdict.Into(options);
    return options;
}

// Each argument is split at its first '=', so "Xorg=a.json" gives the label "Xorg" and the file
// "a.json". "=a.json", "Xorg=" and "Xorg" are refused, as is an empty list.
ServersOptions ParseServersOptions(int argc, char** argv) {
    OwnedString plot;
    const GOptionEntry entries[] = {
        {"plot", 0, 0, G_OPTION_ARG_FILENAME, &plot.text, "Draw the servers' plot (.svg or .png)", "FILE"},
        {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};
    const std::vector<std::string> rest = ParseCommand(
        "servers NAME=REPORT.json... - several X servers' sweeps side by side", entries, argc, argv);
    ServersOptions options;
    for (size_t i = 1; i < rest.size(); ++i) {
        const std::string& arg = rest[i];
        const size_t equals = arg.find('=');
        if (equals == std::string::npos || equals == 0 || equals + 1 == arg.size())
            throw UsageError("servers takes NAME=REPORT.json, not \"" + arg + "\"");
        options.reports.emplace_back(arg.substr(0, equals), arg.substr(equals + 1));
    }
    if (options.reports.empty())
        throw UsageError("servers takes one NAME=REPORT.json or more");
    // The plot is checked after the reports, so a bad report argument is named first.
    if (plot.Given())
        options.plot = PlotFile(plot.Value());
    return options;
}
