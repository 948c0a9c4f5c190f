#pragma once
// What a sweep measured: the machine, and one result per cell of the grid (an update
// mode, a display mode and a frame rate). Figures that could not be measured (no frame
// drawn, a remote X server) are absent. No display, no toolkit.
#include <array>
#include "figures/link_settings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The owner of the compositing manager's selection; either part absent when unknown.
struct CompositorInfo {
    std::optional<std::string> name;
    std::optional<int64_t> pid;
};
using LoadAverage = std::array<double, 3>; // runnable processes over 1, 5 and 15 minutes

struct MachineInfo {
    std::string cpu;
    int cores = 0;
    std::string kernel;
    std::string xServer; // vendor and release
    std::string screen;  // "WxHxD"
    std::string gtk;
    std::optional<std::string> xServerProgram; // the local process serving the display
    std::optional<std::string> display{};      // the display's name, as connected to
    std::optional<double> refreshHz{};         // RandR's, of the first lit output
    std::optional<std::string> windowManager{}; // named by _NET_SUPPORTING_WM_CHECK
    std::optional<std::string> waylandOutput{}; // watched: "sway, output HEADLESS-1, 60 Hz"
    // Whether the report says anything of a compositor (older ones do not), and if so which.
    bool compositorRecorded = false;
    std::optional<CompositorInfo> compositor{};
    std::optional<LoadAverage> loadStart{}, loadEnd{}; // at the run's start, as last written
};

// What the compositor's presents through the Present extension showed during a cell.
struct PresentFigures {
    double vblankHz = 0;       // vblank counts over the server's clock between presents
    int64_t missedVblanks = 0; // vblanks passed by while the window had a new copy
};

struct Spread {
    double median = 0, p90 = 0, p99 = 0, max = 0; // milliseconds
};

// Frame-timing figures of a run of frames (figures/frame_pacing.h). A low is the rate at the
// frame time where the slowest frames make up that share of the whole time; a percentile
// is the plain one of the frames' rates. Stutter: frames that took more than 2.5 times the
// average frame time.
struct FramePacing {
    double averageFps = 0;
    double low1Fps = 0, low01Fps = 0;               // 1 % and 0.1 % lows
    double percentile1Fps = 0, percentile01Fps = 0; // 1st and 0.1th percentiles
    double stutterFramesPercent = 0, stutterTimePercent = 0;
};

// How much a frame's move on the screen differed from its move in time: the tick delta
// minus the shown delta of successive shown frames, absolute, in ms.
struct AnimationError {
    double medianMs = 0, p99Ms = 0;
};

// What reached the screen over the paint box, read back from the screen's pixels.
struct ScreenFigures {
    double updatesPerS = 0;  // repaints of the screen over the paint box
    double shownPerS = 0;    // updates that showed a new frame, read or not (readPerS, plus
                             // unread ones with a frame presented they could have shown)
    double repeatedPerS = 0; // read updates that showed a frame read before again
    double unreadPerS = 0;   // updates whose frame was not read: overtaken, or no marker
    std::optional<double> droppedPercent; // of the frames presented, provably never shown
    std::optional<double> intervalMedianMs, intervalP99Ms; // between updates showing a new frame
    std::optional<double> latencyMedianMs, latencyP99Ms;   // tick to first shown
    double readPerS = 0; // updates whose marker was read and showed a new frame
    std::optional<FramePacing> pacing{};             // of the intervals between changes
    std::optional<AnimationError> animationError{}; // of the frames shown
};

// What a VNC viewer of the sweep's own received (--viewer): its framebuffer updates over
// the paint box, and the frames their markers showed.
struct ViewerFigures {
    double updatesPerS = 0; // framebuffer updates received that touched the paint box
    double shownPerS = 0;   // of those, whole updates that showed another frame than before
    double tornPerS = 0;    // of those, updates whose two markers showed two frames
    std::optional<double> latencyMedianMs, latencyP99Ms; // tick to the first update showing it
};

// What ran on the display as a cell was set up, and whether the compositor changed before
// its end (one started, was replaced or went away); absent from older reports.
struct CellPath {
    std::optional<std::string> windowManager;
    std::optional<CompositorInfo> compositor; // none when none ran
    std::optional<bool> compositorChanged;    // absent where the selection could not be watched
};

// What a remote client's own X display showed over the paint box (--client-display). The
// figures are absent where the paint box was not found there, or not followed over the
// whole measured stretch.
struct ClientFigures {
    std::string display;
    std::optional<double> framesPerS; // repaints of the client's screen over the paint box
    std::optional<double> shownPerS;  // of those, whole repaints that showed another frame
    std::optional<double> tornPerS;   // of those, repaints whose two markers showed two frames
    std::optional<double> latencyMedianMs, latencyP99Ms; // tick to the first repaint showing it
};

// What a Wayland compositor's output showed over the paint box (--wayland-output). The
// figures are absent where the paint box was not found there, or not followed over the
// whole measured stretch.
struct OutputFigures {
    std::string name;
    std::optional<double> refreshHz;
    std::optional<double> framesPerS; // copies of the output that changed over the paint box
    std::optional<double> shownPerS;  // of those, copies that showed another frame
    std::optional<double> droppedPercent; // of the frames presented, overtaken unseen
    std::optional<double> latencyMedianMs, latencyP99Ms; // tick to the output's ready time
};

struct CellResult {
    std::string updateMode;
    std::string displayMode;
    int rate = 0;        // frames per second asked for
    double seconds = 0;  // measured
    double ticksPerS = 0, framesPerS = 0, paintsPerS = 0, windowPaintsPerS = 0;
    // Whole-frame copies the X server reported drawing; absent when not watched, or when
    // the frame's size changed while measured.
    std::optional<double> drawnPerS;
    std::optional<FramePacing> drawnPacing{}; // of the intervals between those copies
    double paintRateHz = 0, loadPercent = 0; // the window's estimates at the cell's end
    std::optional<Spread> intervalMs;        // between ticks; absent below two ticks
    int lateTicks = 0;                       // more than 1.5 intervals after the one before
    std::optional<double> latencyMedianMs, latencyP99Ms; // tick to drawn copy
    std::optional<double> cpuProgramUs, cpuXServerUs;    // per frame
    int64_t peakRssKib = 0;   // the program's during the cell, without measuringKib
    int64_t measuringKib = 0; // the measuring buffers' resident memory at the cell's end
    // With --runs: every run of the cell, in the order measured, whose figures the ones
    // above are the medians of (figures/cell_runs.h); a run's own list is empty.
    std::vector<CellResult> runs;
    std::optional<ScreenFigures> screen; // absent when the screen was not watched
    std::optional<ViewerFigures> viewer; // absent without --viewer
    std::optional<double> rateRun{};      // 1000 / the whole-ms interval the clock ran at
    std::optional<int64_t> missedTicks{}; // ticks the measured time held at rateRun, less delivered
    std::optional<bool> obscured{};       // the paint box partly covered or off the screen
    // The paint box's size changed during the cell (its warm-up too): the figures that
    // match copies and markers to the frame's size are absent.
    std::optional<bool> resized{};
    std::optional<bool> screenResized{}; // the screen's size changed during the cell
    std::optional<PresentFigures> present{}; // null: no compositor, or none through Present
    std::optional<LinkCell> link; // over --link only
    std::optional<CellPath> path{};
    std::optional<ClientFigures> client{}; // with --client-display only
    std::optional<OutputFigures> output{}; // with --wayland-output only
    // A run of tamrix-sweep ab: its side ("A", "B") and when its turn started (UTC).
    std::optional<std::string> side{}, started{};
};

// What a run was asked to do, beyond its cells: reports made otherwise compare poorly.
struct RunSettings {
    double seconds = 0, warmup = 0;   // per cell
    int frameWidth = 0, frameHeight = 0; // of the paint box, in pixels
    int runs = 1;                        // asked of each cell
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
    std::vector<std::string> commandLine{}; // argv; empty in older reports
    std::optional<std::string> framesClock{}; // the --frames file's times', with one
    // One side of tamrix-sweep ab: both sides' reports hold the same id.
    struct Interleaved {
        std::string id, side;
        bool operator==(const Interleaved&) const = default;
    };
    std::optional<Interleaved> interleaved{};
};

inline constexpr const char* kSweepSchema = "tamrix-sweep/2";
// The schema before the screen figures; still read.
inline constexpr const char* kFirstSweepSchema = "tamrix-sweep/1";
