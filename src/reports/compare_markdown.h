#pragma once
// A comparison of two sweeps as Markdown, to paste into an issue: both reports' facts
// side by side (when, the machine, the settings), the table of cells with each figure's
// old and new median and their ratio, and the notes under it.
#include "figures/results.h"
#include "reports/compare.h"

#include <string>

std::string ComparisonMarkdown(const Comparison& comparison, const SweepReport& older,
                               const SweepReport& newer);
