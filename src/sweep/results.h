#pragma once
// What a sweep measured: the machine, and one result per cell of the grid (an update
// mode, a display mode and a frame rate). Figures that could not be measured (no frame
// drawn, a remote X server) are absent. No display, no toolkit.
#include "links/link_settings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct MachineInfo {
    std::string cpu;
    int cores = 0;
    std::string kernel;
    std::string xServer; // vendor and release
    std::string screen;  // "WxHxD"
    std::string gtk;
    std::optional<std::string> xServerProgram; // the local process serving the display
};

struct Spread {
    double median = 0, p90 = 0, p99 = 0, max = 0; // milliseconds
};

struct CellResult {
    std::string updateMode;
    std::string displayMode;
    int rate = 0;        // frames per second asked for
    double seconds = 0;  // measured
    double ticksPerS = 0, framesPerS = 0, paintsPerS = 0, windowPaintsPerS = 0;
    double drawnPerS = 0; // whole-frame copies the X server reported drawing
    double paintRateHz = 0, loadPercent = 0; // the window's estimates at the cell's end
    std::optional<Spread> intervalMs;        // between ticks; absent below two ticks
    int lateTicks = 0;                       // more than 1.5 intervals after the one before
    std::optional<double> latencyMedianMs, latencyP99Ms; // tick to drawn copy
    std::optional<double> cpuProgramUs, cpuXServerUs;    // per frame
    int64_t peakRssKib = 0;   // the program's during the cell, without measuringKib
    int64_t measuringKib = 0; // the measuring buffers' resident memory at the cell's end
    std::optional<LinkCell> link; // over --link only
};

// What a run was asked to do, beyond its cells: reports made otherwise compare poorly.
struct RunSettings {
    double seconds = 0, warmup = 0;   // per cell
    int frameWidth = 0, frameHeight = 0; // of the paint box, in pixels
    bool operator==(const RunSettings&) const = default;
};

struct SweepReport {
    std::string version;
    std::string started; // UTC, ISO 8601
    bool complete = false;
    std::string policy;
    std::optional<RunSettings> settings; // absent from reports of older versions
    MachineInfo machine;
    std::optional<LinkSettings> link; // --link's
    std::vector<CellResult> cells;
};

inline constexpr const char* kSweepSchema = "tamrix-sweep/1";
