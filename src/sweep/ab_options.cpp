/*
 * Parses ab's command line into AbOptions. Its own options are read through GOption, with the
 * verdict's entries appended and unknown options kept as the options both sides share. Each side's
 * --a/--b text is split like a shell would split it and its NAME=VALUE entries are checked. Both
 * sides' full option lists are then run through the sweep's own parser, so a bad side fails here
 * rather than in its first turn.
 */
#include "sweep/ab_options.h"

#include "sweep/option_parsing.h"

#include <algorithm>

namespace {

// Options a turn is given by ab itself, or that would write files of its own.
const char* const kAbsOwn[] = {"--runs",     "--json", "--csv",     "--plot",
                               "--markdown", "--html", "--version", "--list"};

std::vector<std::string> Words(const std::string& option, const std::string& text) {
    int count = 0;
    char** words = nullptr;
    GError* error = nullptr;
    // Whitespace-only or empty text means no words; this is checked first because
    // g_shell_parse_argv reports an empty string as an error.
    if (Trimmed(text).empty())
        return {};
    if (!g_shell_parse_argv(text.c_str(), &count, &words, &error)) {
        const std::string message = error ? error->message : "cannot be split into words";
        g_clear_error(&error);
        throw UsageError("--" + option + ": " + message);
    }
    std::vector<std::string> result(words, words + count);
    g_strfreev(words);
    return result;
}

void CheckEnvironment(const std::string& option, const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
        const size_t equals = entry.find('=');
        const std::string name = entry.substr(0, equals);
        // The name must be non-empty, must not start with a digit, and may hold only ASCII
        // letters, digits and '_'. For example "_X=" passes with an empty value, while "1X=2",
        // "=2" and "X" are refused.
        const bool named = equals != std::string::npos && !name.empty() &&
                           !g_ascii_isdigit(name[0]) &&
                           std::all_of(name.begin(), name.end(),
                                       [](char c) { return g_ascii_isalnum(c) || c == '_'; });
        if (!named)
            throw UsageError("--" + option + ": \"" + entry + "\" is not NAME=VALUE");
    }
}

// The side's options as the sweep reads them; those ab sets itself are refused.
SweepOptions SideSweep(const char* side, const std::vector<std::string>& shared,
                       const std::vector<std::string>& own, const WindowLists& lists) {
    // A program name is put first because ParseSweepOptions reads argv as a whole command line.
    std::vector<std::string> words = {"tamrix-sweep"};
    words.insert(words.end(), shared.begin(), shared.end());
    words.insert(words.end(), own.begin(), own.end());
    for (const std::string& word : words)
        for (const char* refused : kAbsOwn)
            if (word == refused || word.starts_with(std::string(refused) + "="))
                throw UsageError(std::string("side ") + side + ": " + refused +
                                 " is ab's own (ab --help)");
    std::vector<char*> argv;
    // The char pointers point into words, which stays alive until parsing has returned.
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    try {
        return ParseSweepOptions(int(words.size()), argv.data(), lists);
    } catch (const UsageError& e) {
        // The sweep's own message is kept and prefixed with the side, so the user sees which
        // side's options are at fault.
        throw UsageError(std::string("side ") + side + ": " + e.what());
    }
}

} // namespace

AbOptions ParseAbOptions(int argc, char** argv, const WindowLists& lists) {
    OwnedString a, b, aBefore, bBefore, runs, jsonA, jsonB;
    OwnedStrings aEnv, bEnv;
    VerdictEntries verdict;
    std::vector<GOptionEntry> entries = {
        {"a", 0, 0, G_OPTION_ARG_STRING, &a.text, "Side A's own options of the sweep", "OPTIONS"},
        {"b", 0, 0, G_OPTION_ARG_STRING, &b.text, "Side B's own options of the sweep", "OPTIONS"},
        {"a-env", 0, 0, G_OPTION_ARG_STRING_ARRAY, &aEnv.texts,
         "Set NAME to VALUE for side A's window (repeatable)", "NAME=VALUE"},
        {"b-env", 0, 0, G_OPTION_ARG_STRING_ARRAY, &bEnv.texts,
         "Set NAME to VALUE for side B's window (repeatable)", "NAME=VALUE"},
        {"a-before", 0, 0, G_OPTION_ARG_STRING, &aBefore.text,
         "A shell command run before each of side A's turns", "COMMAND"},
        {"b-before", 0, 0, G_OPTION_ARG_STRING, &bBefore.text,
         "A shell command run before each of side B's turns", "COMMAND"},
        {"runs", 0, 0, G_OPTION_ARG_STRING, &runs.text,
         "Turns a side, in the order A B B A A B B A ... (1 to 100, default 10)", "N"},
        {"json-a", 0, 0, G_OPTION_ARG_FILENAME, &jsonA.text, "Write side A's report", "FILE"},
        {"json-b", 0, 0, G_OPTION_ARG_FILENAME, &jsonB.text, "Write side B's report", "FILE"}};
    for (const GOptionEntry& entry : verdict.Entries())
        entries.push_back(entry);
    // GOption's entry list must end with an all-null entry.
    entries.push_back({nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr});
    std::vector<std::string> rest =
        ParseCommand("ab [SWEEP OPTIONS...] - measure two sides in turns and compare them",
                     entries.data(), argc, argv, TUnknownOptions::Kept);
    AbOptions options;
    // The first word ParseCommand leaves is skipped; the rest are the options not known to ab,
    // shared by both sides.
    options.shared.assign(rest.begin() + 1, rest.end());
    options.a = {Words("a", a.Value()), aEnv.Values(), aBefore.Value()};
    options.b = {Words("b", b.Value()), bEnv.Values(), bBefore.Value()};
    CheckEnvironment("a-env", options.a.environment);
    CheckEnvironment("b-env", options.b.environment);
    // Runs is only parsed when --runs was given, so the AbOptions default of 1 is never the one
    // used.
    options.runs = runs.Given() ? Runs(runs.Value()) : kAbDefaultTurns;
    options.jsonA = jsonA.Value();
    options.jsonB = jsonB.Value();
    if (options.jsonA.empty() || options.jsonB.empty())
        throw UsageError("ab writes both sides' reports: give --json-a=FILE and --json-b=FILE");
    // Only identical strings are caught here, so two names for one file still pass; "-" is refused
    // on either side because standard output carries the table.
    if (options.jsonA == options.jsonB || options.jsonA == "-" || options.jsonB == "-")
        throw UsageError(
            "--json-a and --json-b need two files (the table goes to standard output)");
    verdict.Into(options.compare);
    options.sweepA = SideSweep("A", options.shared, options.a.options, lists);
    // Side B is parsed only to raise its errors; its parsed options are not kept.
    SideSweep("B", options.shared, options.b.options, lists);
    return options;
}
