#pragma once
// A comparison of two sweeps as Markdown, to paste into an issue: the count of cells
// flagged first, the facts the two reports differ in (when, the machine, the settings)
// folded in a <details> block, the table of cells with each one's verdict first and each
// figure's old and new median and their ratio, and the notes under it.
#include "figures/results.h"
#include "reports/compare.h"

#include <string>

std::string ComparisonMarkdown(const Comparison& comparison, const SweepReport& older,
                               const SweepReport& newer);
