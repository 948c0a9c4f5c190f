#pragma once
// The sweep as Markdown, to paste into an issue: a heading, the facts as a list (when,
// the machine, the settings) and one table row per cell. Text from the report is escaped,
// so a name with a "|" or a "*" stays in its cell and reads as typed.
#include "figures/results.h"

#include <string>
#include <vector>

std::string ReportMarkdown(const SweepReport& report);

// Text from a report as it reads in Markdown: escaped, on one line.
std::string MarkdownEscaped(const std::string& text);
// One table row of cells already escaped: "| a | b |" and a newline.
std::string MarkdownRow(const std::vector<std::string>& cells);
