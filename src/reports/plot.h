#pragma once
// The sweep's picture, drawn with Cairo as SVG or PNG (by the file's extension): frames
// drawn per second against the rate asked for, one line per update mode, both axes
// logarithmic; below it the histogram of tick intervals at the highest rate.
#include "figures/results.h"

#include <string>
#include <vector>

// intervals[i] are the tick intervals (ms) of report.cells[i]. Raises std::runtime_error.
void DrawPlot(const SweepReport& report, const std::vector<std::vector<double>>& intervals,
              const std::string& path);
// The same picture as an SVG document, for a page to hold.
std::string PlotSvg(const SweepReport& report, const std::vector<std::vector<double>>& intervals);
