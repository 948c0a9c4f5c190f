#pragma once
// The comparison for a terminal: the count of cells flagged, the two reports, the warnings,
// the table and its notes. Narrow (the default) fits 120 columns: each cell's verdict in a
// word and the ratio of each figure judged, the reasons of each cell with something to note
// under the table, every line wrapped; wide gives the old and new value beside the ratio of
// drawn, shown, the two CPU times, the p99 interval and the two median latencies.
#include "reports/compare.h"
#include "reports/text_table.h"

#include <string>

enum class TCompareWidth { Narrow, Wide };

std::string ComparisonTable(const Comparison& comparison, const SweepReport& older,
                            const SweepReport& newer, TCompareWidth width = TCompareWidth::Narrow);
