/*
 * Holds command-line helpers shared by the sweep's commands: parsing with GLib's option context,
 * splitting and checking comma lists, run counts and column names. It also turns the compare
 * options' raw strings into CompareOptions. Bad input throws a UsageError whose text names the
 * option. ParseCommand removes the command word from argv before GLib sees it, and VerdictEntries
 * binds its fields to GLib entries that Into later checks.
 */
#include "sweep/option_parsing.h"

#include "figures/cell_runs.h"
#include "reports/compare.h"
#include "reports/report_columns.h"
#include "reports/whole_file.h"

#include <algorithm>
#include <cmath>

namespace {

// Each word is mapped through ShortName and checked against the known words. Repeats after mapping
// are dropped, and the first occurrence keeps its place.
std::vector<std::string> GateOf(const std::string& value, const std::vector<std::string>& words) {
    std::vector<std::string> gate;
    for (const std::string& word : CommaList("gate", value)) {
        const std::string spelled = ShortName(word);
        if (std::find(words.begin(), words.end(), spelled) == words.end()) {
            std::string known;
            for (const std::string& w : words)
                known += (known.empty() ? "" : ", ") + w;
            // The message lists every known word so that the user sees the choices.
            throw UsageError("--gate: unknown figure \"" + word + "\" (one of " + known + ")");
        }
        if (std::find(gate.begin(), gate.end(), spelled) == gate.end())
            gate.push_back(spelled);
    }
    return gate;
}

} // namespace

std::vector<std::string> OwnedStrings::Values() const {
    std::vector<std::string> values;
    // A null array gives an empty list; otherwise the first null entry ends it.
    for (char** t = texts; t && *t; ++t)
        values.emplace_back(*t);
    return values;
}

void Parse(GOptionContext* context, int& argc, char**& argv, const std::string& help) {
    GError* error = nullptr;
    if (!g_option_context_parse(context, &argc, &argv, &error)) {
        // GLib may fail without setting an error, and a generic message is used then.
        const std::string message = error ? error->message : "bad command line";
        g_clear_error(&error);
        throw UsageError(message + " (see " + help + ")");
    }
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    // Strips only spaces and tabs at both ends; a text made only of those becomes empty.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> Columns(const std::string& value) {
    std::vector<std::string> names = CommaList("columns", value);
    try {
        // Called only to check the names, so its result is discarded and a ColumnError becomes a
        // usage error.
        ColumnsNamed(names);
    } catch (const ColumnError& e) {
        throw UsageError(std::string("--columns: ") + e.what());
    }
    return names;
}

std::vector<std::string> CommaList(const std::string& option, const std::string& value) {
    std::vector<std::string> items;
    size_t start = 0;
    while (true) {
        const size_t comma = value.find(',', start);
        // With no comma left, comma is npos and substr takes the rest. An empty entry is refused
        // anywhere, as in "a,,b", a trailing comma or an empty value.
        const std::string item = Trimmed(value.substr(start, comma - start));
        if (item.empty())
            throw UsageError("--" + option + " has an empty entry in \"" + value + "\"");
        items.push_back(item);
        if (comma == std::string::npos)
            return items;
        start = comma + 1;
    }
}

int Runs(const std::string& text) {
    // Allowing at most three digits keeps stoi from overflowing and refuses signs, spaces and
    // decimals. "007" is accepted as 7, and the range check then keeps 1 to kMostRuns.
    const bool digits = !text.empty() && text.size() <= 3 &&
                        text.find_first_not_of("0123456789") == std::string::npos;
    const int runs = digits ? std::stoi(text) : 0;
    if (runs < 1 || runs > kMostRuns)
        throw UsageError("--runs: \"" + text + "\" is not a whole number of runs from 1 to " +
                         std::to_string(kMostRuns));
    return runs;
}

std::vector<std::string> ParseCommand(const char* parameters, const GOptionEntry* entries, int argc,
                                      char** argv, TUnknownOptions unknown) {
    // argv[1] is taken as the command word, so the caller must pass argc of at least 2.
    const std::string help = std::string("tamrix-sweep ") + argv[1] + " --help";
    std::vector<char*> args(argv, argv + argc);
    // The command word is removed so GLib sees the program name followed by the command's own
    // options. The trailing null keeps the array in argv form.
    args.erase(args.begin() + 1);
    args.push_back(nullptr);
    int count = int(args.size()) - 1;
    char** rest = args.data();
    OptionContext context(parameters);
    g_option_context_add_main_entries(context.context, entries, nullptr);
    // When Kept, unknown options stay in place for a later parser; otherwise they are errors.
    g_option_context_set_ignore_unknown_options(context.context, unknown == TUnknownOptions::Kept);
    Parse(context.context, count, rest, help);
    // GLib rewrote count and rest to hold what it did not consume, so the result starts with the
    // program name, followed by any leftover arguments.
    return {rest, rest + count};
}

std::vector<GOptionEntry> VerdictEntries::Entries() {
    return {{"threshold", 0, 0, G_OPTION_ARG_STRING, &threshold.text,
             "Flag changes larger than PCT percent (default 5)", "PCT"},
            {"markdown", 0, 0, G_OPTION_ARG_FILENAME, &markdown.text,
             "Write the comparison as a Markdown table, with both reports' machines", "FILE"},
            {"html", 0, 0, G_OPTION_ARG_FILENAME, &html.text,
             "Write the comparison as an HTML page: both reports' plots over each other, the "
             "table, the verdicts and the notes",
             "FILE"},
            {"gate", 0, 0, G_OPTION_ARG_STRING, &gate.text,
             "The figures that fail the comparison when worse: drawn, shown, latency, cpu, "
             "x-cpu, interval (default drawn,shown,latency)",
             "LIST"},
            {"strict", 0, 0, G_OPTION_ARG_NONE, &strict,
             "Fail too when a gated figure is unknown (more runs needed)", nullptr},
            {"wide", 0, 0, G_OPTION_ARG_NONE, &wide,
             "Give the old and new values in the table beside their ratio (wider than 120 "
             "columns)",
             nullptr}};
}

void VerdictEntries::Into(CompareOptions& options) const {
    options.markdown = markdown.Value();
    options.strict = strict;
    options.wide = wide;
    // "-" is refused because standard output already carries the table.
    if (markdown.Given() && (markdown.Value().empty() || markdown.Value() == "-"))
        throw UsageError("--markdown needs a file name (the table goes to standard output)");
    options.html = html.Value();
    if (html.Given() && (html.Value().empty() || html.Value() == "-"))
        throw UsageError("--html needs a file name (the table goes to standard output)");
    // Compares OutputIdentity of both names rather than the strings. The check is skipped when no
    // HTML file is asked for.
    if (!options.html.empty() && OutputIdentity(options.html) == OutputIdentity(options.markdown))
        throw UsageError("--markdown and --html name the same file");
    if (gate.Given())
        options.gate = GateOf(gate.Value(), GateWords());
    if (threshold.Given()) {
        char* end = nullptr;
        const std::string text = threshold.Value();
        // g_ascii_strtod reads a dot as the decimal point whatever the locale. end must reach the
        // text's end, so "5%" is refused, and so are NaN, infinities and negatives.
        options.threshold = g_ascii_strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0' || !std::isfinite(options.threshold) ||
            options.threshold < 0)
            throw UsageError("--threshold: \"" + text + "\" is not a percentage of 0 or more");
    }
}
