#pragma once
// The command line of tamrix-sweep, parsed with GLib's option parser and checked against
// the window's own lists. Bad usage raises UsageError with one line that names the
// offending option or value.
#include "figures/link_settings.h"
#include "figures/viewer_address.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The entries of the window's lists, as the description gives them.
struct WindowLists {
    std::vector<std::string> updateModes, displayModes, policies;
};

struct SweepOptions {
    bool version = false; // only print the version
    bool list = false; // only print the window's lists
    std::string display; // empty: the toolkit's default
    bool xvfb = false;
    std::vector<std::string> modes, displayModes; // as the lists spell them
    std::vector<int> rates;
    std::string policy;
    double seconds = 5, warmup = 1;
    std::string json, csv, plot;
    std::string markdown, html; // pages for people
    std::vector<std::string> columns; // of the terminal's table; empty: the default ones
    std::string frames;         // every frame of every cell and run, as CSV
    std::string openMetrics;    // the cells' figures for a monitoring system's collector
    int runs = 1;               // each cell measured so often, the whole grid once per run
    std::optional<ViewerAddress> viewer; // a VNC server the sweep's own viewer watches
    std::optional<LinkSettings> link; // the window's path to the server through a delay line
    std::optional<std::string> clientDisplay; // a remote client's own X display, on this machine
    std::optional<std::string> waylandOutput; // the output watched; empty: the first one
};

struct CompareOptions {
    std::string older, newer;
    double threshold = 5; // percent
    std::string markdown; // the comparison as a Markdown table
    std::string html;     // the comparison as a page, with both reports' plots
    std::vector<std::string> gate; // --gate's words; empty: compare's default
    bool strict = false;           // a figure not decided fails too
    bool wide = false;             // the table with the old and new values, not only ratios
};

// Several reports side by side, each under a label (the X server it measured).
struct ServersOptions {
    std::vector<std::pair<std::string, std::string>> reports; // label, file
    std::string plot;
};

// argv[1] selects what to do: a sweep, "compare", "servers" or "ab".
enum class TCommand { Sweep, Compare, Servers, Ab };
TCommand CommandOf(int argc, char** argv);
SweepOptions ParseSweepOptions(int argc, char** argv, const WindowLists& lists);
CompareOptions ParseCompareOptions(int argc, char** argv);
ServersOptions ParseServersOptions(int argc, char** argv);

// Whether an X display name is served on this machine (a socket, or a loopback host).
bool IsLocalDisplay(const std::string& name);

// A name of the lists as it can be typed without quotes: "Client Forced" is client-forced.
std::string ShortName(const std::string& name);
// What --list prints: each list's entries, with their short names.
std::string ListsText(const WindowLists& lists);
