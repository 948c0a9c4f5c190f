#pragma once
// What the commands (compare, servers, ab) write: the table to standard output, files,
// and the comparison with its exit status. Failures are said on standard error.
#include "figures/results.h"
#include "sweep/options.h"

#include <string>

// False when standard output would not take it.
bool PrintTable(const std::string& table);
// Raises UsageError when the file could not be written.
void CheckWritableForUsage(const std::string& path);
// False when the file could not be written.
bool WriteOrSay(const std::string& path, const std::string& content);
// The comparison of newer against older as the options ask: its table, its Markdown page;
// returns compare's exit status.
int ReportComparison(const SweepReport& older, const SweepReport& newer,
                     const CompareOptions& options);
