#pragma once
// A sweep's cells as OpenMetrics text, for a monitoring system's collector (node_exporter's
// textfile collector): a gauge family per figure, a sample per cell that measured it,
// labelled with the cell (update mode, figure, rate) and the display (its name, the X
// server's program); and tamrix_sweep_info for the machine. No series twice.
#include "figures/results.h"

#include <string>

std::string ReportOpenMetrics(const SweepReport& report);
// A label's value as the text format quotes it: backslash, double quote and newline escaped.
std::string EscapedLabel(const std::string& value);
