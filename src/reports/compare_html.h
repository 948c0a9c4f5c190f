#pragma once
// A comparison of two sweeps as one self-contained HTML page: the verdict and the count of
// cells flagged at the top, both reports' shares of the frames asked for drawn and shown
// over each other (old solid, new dashed), then their median latencies to the drawn copy
// and to the screen the same way, the table with each cell's verdict first, the notes, and
// both reports' facts. No script, no request outside the page.
#include "figures/results.h"
#include "reports/compare.h"

#include <string>

std::string ComparisonHtml(const Comparison& comparison, const SweepReport& older,
                           const SweepReport& newer);
// The two reports' share plots, or latency plots, over each other, as an SVG document.
enum class TComparePlot { Shares, Latencies };
std::string ComparisonPlotSvg(const SweepReport& older, const SweepReport& newer,
                              TComparePlot plot);
