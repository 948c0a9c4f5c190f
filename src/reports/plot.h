#pragma once
// The sweep's picture, as SVG (its words kept as text) or PNG by the file's extension: the
// share of the frames asked for that were drawn and shown (%) against the rate, one line
// per update mode; the histogram of tick intervals at the highest rate; then the frames of
// each cell's first run (reports/plot_frames.h).
#include "figures/results.h"
#include "reports/plot_frames.h"
#include "reports/vector_picture.h"

#include <string>
#include <vector>

// intervals[i] are the tick intervals (ms) of report.cells[i]; frames: a cell's first run
// each, none when its frames were not kept.
VectorPicture SweepPicture(const SweepReport& report,
                           const std::vector<std::vector<double>>& intervals,
                           const std::vector<CellFrames>& frames = {});
// Raises std::runtime_error.
void DrawPlot(const SweepReport& report, const std::vector<std::vector<double>>& intervals,
              const std::vector<CellFrames>& frames, const std::string& path);
// The same picture as an SVG document, for a page to hold.
std::string PlotSvg(const SweepReport& report, const std::vector<std::vector<double>>& intervals,
                    const std::vector<CellFrames>& frames = {});

// One report's lines on the share plot, drawn with these dashes (none: solid); compare
// draws two reports' over each other.
struct ShareSeries {
    const SweepReport* report;
    std::string name; // added to each mode's legend entry ("old"); empty for one report
    std::vector<double> dashes;
};
void DrawShares(VectorPicture& picture, const std::vector<ShareSeries>& series,
                const PlotBox& box, double legendX, double legendY);
// The same for the median latency from a frame's tick to its drawn copy (thick) and to the
// screen (dotted), in ms.
void DrawLatencies(VectorPicture& picture, const std::vector<ShareSeries>& series,
                   const PlotBox& box, double legendX, double legendY);
