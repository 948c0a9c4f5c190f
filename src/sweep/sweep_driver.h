#pragma once
// Runs the grid on the window, one cell after another, from the window's own event loop.
// Each cell is set up as a person would set it up, through the lists (so the window's
// own handlers run), warms up, and is then measured: the window's counters, the frame
// clock's ticks, the copies the X server drew, what reached the screen, the CPU used and
// the memory. The driver only reads the window, but for the number it draws into each
// frame (sweep/frame_log.h); between the cell's start and end it wakes the loop once, to
// end the cell. Its buffers are made for each cell, for that cell's rate, and are counted apart
// from the window's memory.
// The other observers (the box's visibility, the compositor, a viewer, a client's screen,
// an output, a link) it makes, and knows no further than observers/cell_observer.h.
#include "figures/mapped_pages.h"
#include "figures/results.h"
#include "observers/cell_observers.h"
#include "observers/damage_watch.h"
#include "observers/process_cpu.h"
#include "observers/screen_watch.h"
#include "observers/viewer_observer.h"
#include "reports/plot_frames.h"
#include "sweep/frame_log.h"
#include "sweep/options.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <vector>

class TPlayground;
class LinkMeter;

// Whether the driver watches the X server and time-stamps ticks: off only to measure
// what the watching costs.
enum class TWatching { On, Off };

struct CellPlan {
    std::string updateMode, displayMode;
    int rate = 0;
};
std::vector<CellPlan> PlanCells(const SweepOptions& options);
// What is measured, in order: the grid once for each of the options' runs.
std::vector<CellPlan> PlanRuns(const SweepOptions& options);

class SweepDriver {
public:
    // progress(k, n, plan, secondsLeft): cell k of n is running, so much time is left.
    using Progress = std::function<void(size_t, size_t, const CellPlan&, double)>;
    // Over a link, the meter gives each cell its figures, the watch goes straight to the
    // server, and each cell waits, at most kDrainBoundS past its warm-up, until the
    // backlog of the cell before has passed the link.
    SweepDriver(TPlayground& window, const SweepOptions& options, TWatching watching,
                std::optional<pid_t> xServer, Progress progress, LinkMeter* link = nullptr);
    static constexpr double kDrainBoundS = 5, kDrainPollS = 0.01;
    // A cell waits at most so long past its warm-up for the paint box to be found on a
    // client's screen or an output.
    static constexpr double kSearchBoundS = 5;
    // How long a cell's end waits for the server to report the stamp that closes it.
    static constexpr double kStampBoundS = 30;
    ~SweepDriver();
    SweepDriver(const SweepDriver&) = delete;
    SweepDriver& operator=(const SweepDriver&) = delete;

    // Sets up the first cell; the loop does the rest and calls finished after the last
    // (or when a cell cannot be set up). Progress is told at every cell's start, and
    // every second if asked.
    enum class TProgressBeat { CellStarts, EverySecond };
    void Start(TProgressBeat beat, std::function<void()> finished);
    bool Complete() const;
    // Whether the run ended because a cell could not be set up.
    bool SetUpFailed() const { return m_setUpFailed; }
    // With --wayland-output: "sway, output HEADLESS-1, 60 Hz".
    const std::optional<std::string>& WatchedOutput() const { return m_outputText; }
    // Told as each cell's measured stretch starts and as it ends, before the cell's figures
    // are worked out: for a benchmark that counts what happens in between.
    enum class TStretch { Starts, Ends };
    void SetStretchObserver(std::function<void(TStretch)> observer) {
        m_stretchObserver = std::move(observer);
    }
    // The finished cells, one per run measured (GatherRuns makes the report's cells of
    // them); safe to call from another thread (the lost-connection path).
    std::vector<CellResult> Results() const;
    // The tick intervals of each finished cell, in ms, for the plot.
    std::vector<std::vector<double>> Intervals() const;
    // With --plot or --html: the frames of each cell's first run, as far as measured.
    std::vector<CellFrames> PicturedFrames() const;
    // With --frames: the rows of the first runs cells finished, with the header.
    std::string FrameRowsCsv(size_t runs) const;

    static int OnPhaseEnd(void* self) noexcept;
    static int OnSecond(void* self) noexcept;
    static void OnTick(void* self, int64_t now) noexcept;

private:
    std::string WatchedDisplay() const;
    double WatchedSeconds() const;
    TRect PaintBox() const; // in the window, at the frame's size
    // Room for so many records a second over a cell's watch, and some to spare.
    size_t RoomFor(double perSecond) const;
    // What a watch of the screen, a client's, an output or the presents keeps of a cell.
    size_t UpdatesRoom(const CellPlan& cell) const;
    std::unique_ptr<DamageWatch> WatchFor(const CellPlan& cell) const;
    // The damage watch's reports when the stamp came; waits for it up to kStampBoundS.
    uint64_t ReportsAtStamp(size_t stamp) const;
    // The screen watch's updates between two stamps, settled; absent when the watch did
    // not see both within kStampBoundS, and the cell's updates are then those reported in
    // its stretch.
    std::optional<UpdateNumbers> ScreenUpdatesBetween(size_t first, size_t last) const;
    // The times of the whole-frame copies the server drew between the stretch's stamps.
    std::vector<int64_t> DrawnCopies(size_t endStamp) const;
    // The sweep's one viewer (--viewer), connected at the start.
    std::unique_ptr<ViewerObserver> MakeViewer();
    void PlaceViewerBy(const ScreenWatch* screen);
    std::unique_ptr<CellObserver> ClientFor(const CellPlan& cell) const;
    std::unique_ptr<CellObserver> OutputFor(const CellPlan& cell) const;
    // The screen, the frames and the presents of the cell, watched from one instant on.
    void WatchFrames(const CellPlan& cell);
    void SetUpCell();
    void StartMeasuring();
    void FinishCell();
    void NoteBoxSize();
    void Finish();
    void ScheduleIn(double seconds);
    double SecondsLeft() const;

    TPlayground& m_window;
    SweepOptions m_options;
    TWatching m_watching;
    std::optional<pid_t> m_xServer;
    Progress m_progress;
    std::function<void()> m_finished;
    std::function<void(TStretch)> m_stretchObserver;
    LinkMeter* m_link = nullptr;
    int64_t m_drainEnds = 0; // monotonic ns; 0 while not waiting on the backlog
    int64_t m_searchEnds = 0; // monotonic ns; 0 while not waiting for the paint box
    bool m_drained = true;
    std::vector<CellPlan> m_plan;
    std::unique_ptr<DamageWatch> m_damage;
    std::unique_ptr<ScreenWatch> m_screen; // absent when the frame has no room for a marker
    bool m_screenSeen = true;              // the root window shows what the screen shows
    std::unique_ptr<FrameLog> m_frames;
    // The screen watch of the cell whose paint box the viewer looks for, under the lock:
    // the viewer's thread asks for it as the cells' watches come and go.
    mutable std::mutex m_placementLock;
    const ScreenWatch* m_placement = nullptr;
    // With --viewer, among the sweep's observers: the frame rows show its updates too.
    const ViewerObserver* m_viewer = nullptr;
    // A cell presented frames of which the root's framebuffer showed none: the path keeps
    // the window off it (xpra's server), and a later cell that presents nothing shows
    // only that the watch saw nothing, not that the screen did.
    bool m_screenUnseen = false;
    std::optional<std::string> m_outputText; // the output watched, named for people
    uint64_t m_nextFrame = 1; // the number of the sweep's next frame
    // For the sweep: the viewer, a link's meter. Per cell, to its next's set-up: a
    // client's screen, an output, the box's visibility; to its end: the compositor's
    // selection and its presents (only where it paints on the overlay).
    CellObservers m_observers;
    CellPath m_path; // what ran on the display as the cell was set up
    void WatchScreenFor(const CellPlan& cell);
    size_t m_cell = 0;
    bool m_measuring = false;
    bool m_setUpFailed = false;
    unsigned m_phaseSource = 0, m_secondSource = 0;
    int64_t m_phaseEnds = 0; // monotonic ns

    // The cell being measured: where it started.
    struct Start {
        int64_t at = 0;
        uint64_t ticks = 0;
        size_t stamp = 0; // the window's, as both its watches number them
        int32_t frames = 0, paints = 0, windowPaints = 0;
        int64_t cpu = 0;
        std::optional<CpuReading> serverCpu;
    } m_start;
    // The paint box's size at the cell's set-up, where its watches took the frame's size
    // and the marker's place, and whether it changed since.
    int32_t m_boxWidth = 0, m_boxHeight = 0;
    bool m_resized = false;
    // Mapped before the cell: no allocation per tick.
    std::unique_ptr<MappedArray<int64_t>> m_tickTimes;
    size_t m_tickCount = 0;

    mutable std::mutex m_resultsLock;
    std::vector<CellResult> m_results;
    std::vector<std::vector<double>> m_intervals;
    std::vector<std::string> m_frameRows; // each finished cell's, with --frames
    std::vector<CellFrames> m_pictured;   // the first run's cells, with --plot or --html
    int64_t m_origin = 0;                 // the sweep's start, monotonic ns
};
