#pragma once
// What the command lines of the sweep, compare and ab share: GLib's option context and
// strings as RAII, the parse that turns GLib's error into a UsageError, comma lists, --runs,
// and the options of the verdict (--threshold, --gate, --strict, --wide, --markdown).
#include "sweep/options.h"

#include <glib.h>

#include <string>
#include <vector>

struct OptionContext {
    GOptionContext* context;
    explicit OptionContext(const char* parameters) : context(g_option_context_new(parameters)) {}
    ~OptionContext() { g_option_context_free(context); }
    OptionContext(const OptionContext&) = delete;
    OptionContext& operator=(const OptionContext&) = delete;
};

// What GLib hands back for string options.
struct OwnedString {
    char* text = nullptr;
    OwnedString() = default;
    ~OwnedString() { g_free(text); }
    OwnedString(const OwnedString&) = delete;
    OwnedString& operator=(const OwnedString&) = delete;
    bool Given() const { return text != nullptr; }
    std::string Value() const { return text ? text : ""; }
};

// And for repeated ones.
struct OwnedStrings {
    char** texts = nullptr;
    OwnedStrings() = default;
    ~OwnedStrings() { g_strfreev(texts); }
    OwnedStrings(const OwnedStrings&) = delete;
    OwnedStrings& operator=(const OwnedStrings&) = delete;
    std::vector<std::string> Values() const;
};

// help: the command line that lists the options, named in the message of a bad one.
void Parse(GOptionContext* context, int& argc, char**& argv, const std::string& help);
std::string Trimmed(const std::string& text);
std::vector<std::string> CommaList(const std::string& option, const std::string& value);
int Runs(const std::string& text);
// --columns: the table's columns by name, checked; "all" for every one.
std::vector<std::string> Columns(const std::string& value);

// Whether a command's options it does not know are an error or are left for another.
enum class TUnknownOptions { Refused, Kept };
// Parses the options of a command (the word after the program's name, which is not one
// of its arguments); returns the arguments left, the program's name first.
std::vector<std::string> ParseCommand(const char* parameters, const GOptionEntry* entries, int argc,
                                      char** argv,
                                      TUnknownOptions unknown = TUnknownOptions::Refused);

// --threshold, --gate, --strict, --wide and --markdown: compare's and ab's.
struct VerdictEntries {
    OwnedString threshold, markdown, html, gate;
    gboolean strict = FALSE;
    gboolean wide = FALSE;
    std::vector<GOptionEntry> Entries();
    // Raises UsageError for a bad value.
    void Into(CompareOptions& options) const;
};
