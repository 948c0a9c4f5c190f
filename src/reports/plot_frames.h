#pragma once
// The frames of each cell's first run as pictures: frame time over the cell's time (between
// ticks, between copies drawn, how long each shown frame stayed), one panel per cell; then
// histograms of the shown frames' intervals and of the tick-to-screen latency, a line per
// cell, counts on a logarithmic scale. No display.
#include "figures/frame_rows.h"
#include "reports/vector_picture.h"

#include <string>
#include <vector>

struct CellFrames {
    std::string label; // "Client Forced, Unity, 100/s"
    std::vector<FrameRow> rows;
};

// The series a panel draws, in ms, each against the seconds since the cell's first tick.
struct FrameTimes {
    std::vector<PicturePoint> ticks, drawn, shown;
};
FrameTimes FrameTimesOf(const std::vector<FrameRow>& rows);
// Tick to first shown, ms, of every frame shown.
std::vector<double> ScreenLatenciesMs(const std::vector<FrameRow>& rows);

// The height the pictures take for so many cells (none without cells).
double FramePlotsHeight(size_t cells);
// Draws them from top down, across width.
void DrawFramePlots(VectorPicture& picture, const std::vector<CellFrames>& cells, double top,
                    double left, double width);
