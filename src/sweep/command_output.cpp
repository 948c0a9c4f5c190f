/*
 * Turns compare options into comparison settings and writes the comparison's outputs: the table to
 * standard output first, then the optional Markdown and HTML files. It stops at the first output
 * that fails and returns kSweepOutputFailed.
 */
#include "sweep/command_output.h"

#include "reports/compare.h"
#include "reports/compare_html.h"
#include "reports/compare_markdown.h"
#include "reports/compare_text.h"
#include "reports/whole_file.h"
#include "sweep/run_ending.h"
#include "sweep/sweep_main.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// An empty gate list leaves the settings' own default gate in place.
CompareSettings SettingsOf(const CompareOptions& options) {
    CompareSettings settings;
    settings.thresholdPercent = options.threshold;
    if (!options.gate.empty())
        settings.gate = options.gate;
    settings.strict = options.strict;
    return settings;
}

} // namespace

bool PrintTable(const std::string& table) {
    // The flush makes a write error show up here rather than at exit. errno is read right after
    // the failing call.
    if (std::fputs(table.c_str(), stdout) >= 0 && std::fflush(stdout) == 0)
        return true;
    Say(std::string("cannot write the table: ") + std::strerror(errno));
    return false;
}

// Only a runtime_error from CheckWritable becomes a UsageError; any other exception passes through
// unchanged.
void CheckWritableForUsage(const std::string& path) {
    try {
        CheckWritable(path);
    } catch (const std::runtime_error& e) {
        throw UsageError(e.what());
    }
}

// Any std::exception from the write is reported through Say instead of propagating.
bool WriteOrSay(const std::string& path, const std::string& content) {
    try {
        WriteWhole(path, content);
        return true;
    } catch (const std::exception& e) {
        Say(e.what());
        return false;
    }
}

int ReportComparison(const SweepReport& older, const SweepReport& newer,
                     const CompareOptions& options) {
    const Comparison comparison = CompareReports(older, newer, SettingsOf(options));
    if (!PrintTable(ComparisonTable(comparison, older, newer,
                                    options.wide ? TCompareWidth::Wide : TCompareWidth::Narrow)))
        return kSweepOutputFailed;
    if (!options.markdown.empty() &&
        !WriteOrSay(options.markdown, ComparisonMarkdown(comparison, older, newer)))
        return kSweepOutputFailed;
    if (!options.html.empty() &&
        !WriteOrSay(options.html, ComparisonHtml(comparison, older, newer)))
        return kSweepOutputFailed;
    // Reached only when every output was written, so the status tells only whether the comparison
    // failed.
    return comparison.Failed() ? kSweepFlagged : kSweepDone;
}
