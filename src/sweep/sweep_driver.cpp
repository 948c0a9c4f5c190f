#include "sweep/sweep_driver.h"

#include "figures/cell_figures.h"
#include "figures/clock_accounting.h"
#include "figures/frame_marker.h"
#include "figures/frame_pacing.h"
#include "figures/output_figures.h"
#include "figures/tick_statistics.h"
#include "links/link_meter.h"
#include "links/link_observer.h"
#include "observers/client_observer.h"
#include "observers/compositor_observer.h"
#include "observers/display_facts.h"
#include "observers/output_observer.h"
#include "observers/present_observer.h"
#include "observers/visibility_observer.h"
#include "observers/xcb_connection.h"
#include "platform/application.h"
#include "platform/sysutils.h"
#include "reports/frames_csv.h"
#include "sweep/cell_frames.h"
#include "sweep/identity_figures.h"
#include "ui/playground.h"
#include "waveform/renderer.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <thread>

namespace {

int IndexOf(const TComboBox& list, const std::string& entry) {
    const auto& items = list.Items();
    return int(std::find(items.begin(), items.end(), entry) - items.begin());
}

// Counters wrap; differences of wrapped values are still right.
int32_t Since(int32_t now, int32_t start) { return int32_t(uint32_t(now) - uint32_t(start)); }

using TKept = CellObservers::TKept;

} // namespace

std::vector<CellPlan> PlanCells(const SweepOptions& options) {
    std::vector<CellPlan> plan;
    for (const std::string& figure : options.displayModes)
        for (const std::string& mode : options.modes)
            for (int rate : options.rates)
                plan.push_back({mode, figure, rate});
    return plan;
}

std::vector<CellPlan> PlanRuns(const SweepOptions& options) {
    const std::vector<CellPlan> grid = PlanCells(options);
    std::vector<CellPlan> plan;
    for (int run = 0; run < options.runs; ++run)
        plan.insert(plan.end(), grid.begin(), grid.end());
    return plan;
}

SweepDriver::SweepDriver(TPlayground& window, const SweepOptions& options, TWatching watching,
                         std::optional<pid_t> xServer, Progress progress, LinkMeter* link)
    : m_window(window), m_options(options), m_watching(watching), m_xServer(xServer),
      m_progress(std::move(progress)), m_link(link), m_plan(PlanRuns(options)) {
    // A rootless Xwayland never draws its root window: its screen is the Wayland
    // compositor's, out of X's sight.
    m_screenSeen = !(m_xServer && ProcessName(*m_xServer) == std::optional<std::string>("Xwayland"));
    if (m_watching == TWatching::On) {
        // The first cell's watch now, so that a display without DAMAGE fails here.
        m_damage = WatchFor(m_plan.front());
        // One connection for the sweep: a VNC server that is not there fails here.
        if (auto viewer = MakeViewer()) {
            m_viewer = viewer.get();
            m_observers.Add(TKept::ForSweep, std::move(viewer));
        }
        if (m_options.clientDisplay) // and a client's display that does not answer
            ClientScreen(*m_options.clientDisplay, 1);
        if (m_options.waylandOutput) { // and an output that is not there
            const OutputWatch output(*m_options.waylandOutput, 1);
            m_outputText = OutputText(output.Compositor(), output.Name(), output.RefreshHz());
        }
        m_window.Timer->SetTickObserver(OnTick, this);
    }
    if (m_link)
        m_observers.Add(TKept::ForSweep, std::make_unique<LinkObserver>(*m_link));
}

// How long a cell's observers watch: its warm-up, the wait for a link's backlog to pass,
// the measured stretch, and a second to spare.
double SweepDriver::WatchedSeconds() const {
    const bool searched = m_options.clientDisplay || m_options.waylandOutput;
    return m_options.warmup + (m_link ? kDrainBoundS : 0) + (searched ? kSearchBoundS : 0) +
           m_options.seconds + 1;
}

// Room for so many updates a second over the time watched, and some to spare.
size_t SweepDriver::RoomFor(double perSecond) const {
    return size_t((perSecond + 500) * WatchedSeconds()) + 4096;
}

// An update per present, or per the screen's refresh.
size_t SweepDriver::UpdatesRoom(const CellPlan& cell) const {
    return RoomFor(2 * double(cell.rate));
}

TRect SweepDriver::PaintBox() const {
    return RectAt(m_window.Waveform->Left(), m_window.Waveform->Top(), FrameWidth, FrameHeight);
}

// The observers reach the server directly, never through the link: they see its truth.
std::string SweepDriver::WatchedDisplay() const {
    return m_link ? m_link->ServerDisplay() : DisplayName();
}

std::unique_ptr<DamageWatch> SweepDriver::WatchFor(const CellPlan& cell) const {
    // A frame copy comes as one report, sometimes a few: room for four per frame.
    const auto capacity =
        size_t(4 * double(cell.rate) * WatchedSeconds()) + 4096;
    return std::make_unique<DamageWatch>(WatchedDisplay(),
                                         m_window.Waveform->NativeWindow(), capacity);
}

std::unique_ptr<ViewerObserver> SweepDriver::MakeViewer() {
    // The frame is drawn at the paint box's size; the first frame may not be drawn yet.
    const int32_t width = m_window.Waveform->ClientWidth(),
                  height = m_window.Waveform->ClientHeight();
    const auto top = TopMarker(width, height);
    const auto bottom = BottomMarker(width, height);
    if (!m_options.viewer || !top || !bottom)
        return nullptr;
    // An update per present at most, in the fastest cell.
    int fastest = 0;
    for (const CellPlan& cell : m_plan)
        fastest = std::max(fastest, cell.rate);
    const XcbConnection x(WatchedDisplay());
    const TRect screen = RectAt(0, 0, x.Screen().width_in_pixels, x.Screen().height_in_pixels);
    return std::make_unique<ViewerObserver>(std::make_unique<VncViewer>(
        *m_options.viewer,
        [this]() -> std::optional<TRect> {
            std::lock_guard lock(m_placementLock);
            return m_placement ? std::optional(m_placement->OnScreen()) : std::nullopt;
        },
        *top, *bottom, RoomFor(fastest), screen));
}

void SweepDriver::PlaceViewerBy(const ScreenWatch* screen) {
    std::lock_guard lock(m_placementLock);
    m_placement = screen;
}

std::unique_ptr<CellObserver> SweepDriver::ClientFor(const CellPlan& cell) const {
    // The paint box is found there by its two markers.
    if (!m_options.clientDisplay || !TopMarker(FrameWidth, FrameHeight))
        return nullptr;
    return std::make_unique<ClientObserver>(
        *m_options.clientDisplay,
        std::make_unique<ClientScreen>(*m_options.clientDisplay, UpdatesRoom(cell)));
}

std::unique_ptr<CellObserver> SweepDriver::OutputFor(const CellPlan& cell) const {
    if (!m_options.waylandOutput || !TopMarker(FrameWidth, FrameHeight))
        return nullptr;
    return std::make_unique<OutputObserver>(
        std::make_unique<OutputWatch>(*m_options.waylandOutput, UpdatesRoom(cell)));
}

void SweepDriver::WatchFrames(const CellPlan& cell) {
    // Every copy asked for so far is done, so the new watch's n-th whole-frame copy is the
    // n-th present the new log holds.
    PlaceViewerBy(nullptr);
    m_observers.Drop(TKept::ToNextSetUp);
    m_damage.reset();
    m_screen.reset();
    if (m_frames)
        m_nextFrame = m_frames->Next();
    m_frames.reset();
    SyncDisplay();
    m_damage = WatchFor(cell);
    const double seconds = WatchedSeconds();
    if (const auto marker = BottomMarker(FrameWidth, FrameHeight); marker && m_screenSeen)
        m_screen =
            std::make_unique<ScreenWatch>(WatchedDisplay(), m_window.Waveform->NativeWindow(),
                                          PaintBox(), *marker, UpdatesRoom(cell));
    if (m_screen && !m_screen->Readable())
        m_screen.reset(); // a visual whose colours the watch cannot tell: not watched
    const auto frames = size_t(double(cell.rate) * seconds * 1.25) + 64;
    m_frames =
        std::make_unique<FrameLog>(m_nextFrame, frames, 2 * frames,
                                   m_options.viewer || m_options.clientDisplay ||
                                           m_options.waylandOutput
                                       ? TMarkers::BottomAndTop
                                       : TMarkers::Bottom);
    PlaceViewerBy(m_screen.get());
    m_observers.Add(TKept::ToNextSetUp, ClientFor(cell));
    m_observers.Add(TKept::ToNextSetUp, OutputFor(cell));
}

void SweepDriver::WatchScreenFor(const CellPlan& cell) {
    // The selection is watched before the compositor is named: no change goes unseen.
    auto compositor = CompositorObserver::IfWatchable(WatchedDisplay());
    const DisplayFacts facts = ReadDisplayFacts(WatchedDisplay());
    m_path = {facts.windowManager, facts.compositor, std::nullopt};
    auto present = PresentWatch::IfPaintedOnOverlay(WatchedDisplay(), UpdatesRoom(cell));
    const uint32_t overlay = present ? present->Overlay() : 0;
    auto visibility = std::make_unique<VisibilityWatch>(
        WatchedDisplay(), uint32_t(m_window.Waveform->NativeWindow()), PaintBox(), overlay);
    if (present)
        m_observers.Add(TKept::ToStretchEnd, std::make_unique<PresentObserver>(std::move(present)));
    m_observers.Add(TKept::ToStretchEnd, std::move(compositor));
    m_observers.Add(TKept::ToNextSetUp,
                    std::make_unique<VisibilityObserver>(std::move(visibility)));
}

SweepDriver::~SweepDriver() {
    // The viewer first: until it ends, it asks where the screen watch finds the box.
    m_observers.Drop(TKept::ForSweep);
    m_viewer = nullptr;
    m_observers.Drop(TKept::ToNextSetUp);
    m_frames.reset();
    m_window.Timer->SetTickObserver(nullptr, nullptr);
    for (unsigned source : {m_phaseSource, m_secondSource})
        if (source)
            g_source_remove(source);
}

void SweepDriver::Start(TProgressBeat beat, std::function<void()> finished) {
    m_finished = std::move(finished);
    m_origin = MonotonicNanoseconds();
    if (beat == TProgressBeat::EverySecond)
        m_secondSource = g_timeout_add_seconds_full(G_PRIORITY_HIGH, 1, OnSecond, this, nullptr);
    SetUpCell();
}

bool SweepDriver::Complete() const {
    std::lock_guard lock(m_resultsLock);
    return m_results.size() == m_plan.size();
}

std::vector<CellResult> SweepDriver::Results() const {
    std::lock_guard lock(m_resultsLock);
    return m_results;
}

std::string SweepDriver::FrameRowsCsv(size_t runs) const {
    std::lock_guard lock(m_resultsLock);
    std::string text = FramesCsvHeader();
    for (size_t i = 0; i < std::min(runs, m_frameRows.size()); ++i)
        text += m_frameRows[i];
    return text;
}

std::vector<CellFrames> SweepDriver::PicturedFrames() const {
    std::lock_guard lock(m_resultsLock);
    return m_pictured;
}

std::vector<std::vector<double>> SweepDriver::Intervals() const {
    std::lock_guard lock(m_resultsLock);
    return m_intervals;
}

void SweepDriver::ScheduleIn(double seconds) {
    m_phaseEnds = MonotonicNanoseconds() + int64_t(seconds * kNanosecondsPerSecond);
    // Above everything else of the loop, so that a cell ends on time under any load.
    m_phaseSource = g_timeout_add_full(G_PRIORITY_HIGH, guint(std::lround(seconds * 1000)),
                                       OnPhaseEnd, this, nullptr);
}

double SweepDriver::SecondsLeft() const {
    const double perCell = m_options.warmup + m_options.seconds;
    const double now = std::max<double>(0, double(m_phaseEnds - MonotonicNanoseconds()) / 1e9);
    const double rest = double(m_plan.size() - m_cell - 1) * perCell;
    return rest + now + (m_measuring ? 0 : m_options.seconds);
}

void SweepDriver::SetUpCell() {
    const CellPlan& cell = m_plan[m_cell];
    // This cell's buffers, the last cell's given back first. Room for every tick of the
    // cell and then some; the pages only become resident as ticks come.
    m_tickTimes.reset();
    m_tickCount = 0;
    m_tickTimes = std::make_unique<MappedArray<int64_t>>(
        size_t(double(cell.rate) * (m_options.seconds + 1) * 1.25) + 64);
    m_boxWidth = m_window.Waveform->ClientWidth();
    m_boxHeight = m_window.Waveform->ClientHeight();
    m_resized = false;
    if (m_damage)
        WatchFrames(cell);
    if (m_watching == TWatching::On)
        WatchScreenFor(cell);
    // The cell's peak memory is its own, not an earlier cell's (where the kernel cannot
    // start it afresh, it is the peak since the program's start).
    ResetPeakResident();
    TPlayground& w = m_window;
    // The entries a person would pick; a rate the list lacks is typed in.
    TComboBox& displayPolicy = *w.WidgetMode;
    displayPolicy.UserPick(IndexOf(displayPolicy, m_options.policy));
    w.DisplayMode->UserPick(IndexOf(*w.DisplayMode, cell.displayMode));
    w.UpdateMode->UserPick(IndexOf(*w.UpdateMode, cell.updateMode));
    const std::string rate = std::to_string(cell.rate);
    const int entry = IndexOf(*w.FrameRateSelector, rate);
    if (entry < int(w.FrameRateSelector->Items().size()))
        w.FrameRateSelector->UserPick(entry);
    else
        w.FrameRateSelector->UserEdit(rate);
    m_measuring = false;
    ScheduleIn(m_options.warmup);
    if (m_progress)
        m_progress(m_cell + 1, m_plan.size(), cell, SecondsLeft());
}

void SweepDriver::StartMeasuring() {
    if (m_stretchObserver)
        m_stretchObserver(TStretch::Starts);
    const FrameStatistics& s = m_window.Statistics();
    m_start.at = MonotonicNanoseconds();
    m_start.ticks = m_window.Timer->TicksDelivered();
    if (m_damage) {
        // Behind every copy asked for before the stretch, ahead of every one in it.
        StampWindow(m_window.Waveform->NativeWindow());
        m_start.stamp = m_damage->StampSent();
    }
    m_start.frames = s.FrameCount;
    m_start.paints = s.PaintCount;
    m_start.windowPaints = s.FormPaintCount;
    m_start.cpu = ThreadCpuMicroseconds();
    m_start.serverCpu = m_xServer ? ProcessCpu(*m_xServer) : std::nullopt;
    m_observers.StretchStarts();
    m_measuring = true;
    ScheduleIn(m_options.seconds);
}

uint64_t SweepDriver::ReportsAtStamp(size_t stamp) const {
    const int64_t bound = MonotonicNanoseconds() + int64_t(kStampBoundS * kNanosecondsPerSecond);
    while (m_damage->Stamps() <= stamp) {
        if (stamp >= DamageWatch::kMostStamps || MonotonicNanoseconds() > bound)
            throw std::runtime_error("the X server did not report the end of the cell's drawing");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return m_damage->ReportsAtStamp(stamp);
}

std::optional<UpdateNumbers> SweepDriver::ScreenUpdatesBetween(size_t first, size_t last) const {
    if (!m_screen || last >= StampMarks::kMost)
        return std::nullopt;
    const int64_t bound = MonotonicNanoseconds() + int64_t(kStampBoundS * kNanosecondsPerSecond);
    const auto settled = [&] {
        return m_screen->Stamps() > last &&
               (m_screen->Count() >= m_screen->UpdatesAtStamp(last) || m_screen->Overflowed());
    };
    while (!settled()) {
        if (MonotonicNanoseconds() > bound)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return UpdateNumbers{m_screen->UpdatesAtStamp(first), m_screen->UpdatesAtStamp(last)};
}

void SweepDriver::OnTick(void* self, int64_t now) noexcept {
    auto* driver = static_cast<SweepDriver*>(self);
    if (driver->m_frames)
        driver->m_frames->Tick(now);
    if (driver->m_measuring && driver->m_tickCount < driver->m_tickTimes->Size())
        (*driver->m_tickTimes)[driver->m_tickCount++] = now;
    driver->NoteBoxSize();
}

// A size that changed and came back is still a change: the frames between were drawn,
// and copied, at the other size.
void SweepDriver::NoteBoxSize() {
    if (m_window.Waveform->ClientWidth() != m_boxWidth ||
        m_window.Waveform->ClientHeight() != m_boxHeight)
        m_resized = true;
}

std::vector<int64_t> SweepDriver::DrawnCopies(size_t endStamp) const {
    // The copies the server drew between the stretch's two stamps: what the window
    // asked for in it, not what happened to be reported while it lasted.
    const uint64_t to = ReportsAtStamp(endStamp), count = m_damage->Count();
    const uint64_t from =
        std::max(ReportsAtStamp(m_start.stamp),
                 count > m_damage->Capacity() ? count - m_damage->Capacity() : uint64_t(0));
    return WholeFrameCopies(*m_damage, from, to, PaintBox());
}

void SweepDriver::FinishCell() {
    const int64_t end = MonotonicNanoseconds();
    NoteBoxSize();
    m_measuring = false;
    const int64_t cpu = ThreadCpuMicroseconds();
    const auto serverCpu = m_xServer ? ProcessCpu(*m_xServer) : std::nullopt;
    size_t endStamp = 0;
    if (m_damage) {
        StampWindow(m_window.Waveform->NativeWindow());
        endStamp = m_damage->StampSent();
    }
    if (m_stretchObserver)
        m_stretchObserver(TStretch::Ends);
    // Before this function's own buffers: the measuring ones are all there are now.
    const int64_t peakKib = PeakResidentKib();
    const int64_t measuringKib = m_tickTimes->ResidentKib() +
                                 (m_damage ? m_damage->ResidentKib() : 0) +
                                 (m_screen ? m_screen->ResidentKib() : 0) +
                                 (m_frames ? m_frames->ResidentKib() : 0) +
                                 m_observers.ResidentKib();
    const std::span<const int64_t> ticks(m_tickTimes->Data(), m_tickCount);
    const FrameStatistics& s = m_window.Statistics();
    const CellPlan& plan = m_plan[m_cell];

    CellResult cell;
    cell.updateMode = plan.updateMode;
    cell.displayMode = plan.displayMode;
    cell.rate = plan.rate;
    cell.seconds = double(end - m_start.at) / kNanosecondsPerSecond;
    const int32_t frames = Since(s.FrameCount, m_start.frames);
    cell.ticksPerS = double(m_window.Timer->TicksDelivered() - m_start.ticks) / cell.seconds;
    cell.framesPerS = frames / cell.seconds;
    cell.paintsPerS = Since(s.PaintCount, m_start.paints) / cell.seconds;
    cell.windowPaintsPerS = Since(s.FormPaintCount, m_start.windowPaints) / cell.seconds;
    cell.paintRateHz = s.PaintRate;
    cell.loadPercent = s.LoadPercent;
    const int64_t intervalNs = int64_t(FrameInterval(plan.rate)) * (kNanosecondsPerSecond / 1000);
    cell.intervalMs = ClosedIntervalSpread(ticks, m_start.at, end, intervalNs);
    cell.lateTicks = LateTicks(ticks, intervalNs);
    cell.rateRun = RateRun(plan.rate);
    cell.missedTicks = MissedTicks(end - m_start.at, intervalNs,
                                   int64_t(m_window.Timer->TicksDelivered() - m_start.ticks));
    if (m_watching == TWatching::On)
        cell.path = m_path;
    m_observers.StretchEnds(cell);
    // Presents of a compositor that came or went in the cell describe part of it only.
    const bool sameCompositor = !(cell.path && cell.path->compositorChanged.value_or(false));
    cell.resized = m_resized;
    // The screen watch began with the cell's set-up: a change in the warm-up counts too,
    // as the boxes' places and what covers them may have moved with it.
    if (m_screen)
        cell.screenResized = m_screen->ScreenResizes() > 0;

    const auto frame = PaintBox();
    std::vector<int64_t> drawn;
    // The screen watch's updates of the cell, placed by the server's order.
    std::optional<UpdateNumbers> screenCell;
    if (m_damage) {
        drawn = DrawnCopies(endStamp);
        cell.drawnPerS = double(drawn.size()) / cell.seconds;
        screenCell = ScreenUpdatesBetween(m_start.stamp, endStamp);
        cell.drawnPacing = PacingOf(IntervalsMs(drawn));
        if (m_frames) {
            const IdentityFigures identity = IdentityFiguresOf(
                *m_damage, m_screen.get(), screenCell, *m_frames, frame, m_start.at, end);
            cell.latencyMedianMs = identity.latencyMedianMs;
            cell.latencyP99Ms = identity.latencyP99Ms;
            cell.screen = identity.screen;
            if (m_screen && !m_screen->Overflowed() && !m_frames->Overflowed()) {
                const auto presents = m_frames->Presents();
                const bool presented =
                    std::any_of(presents.begin(), presents.end(), [&](const PresentRecord& p) {
                        return p.at >= m_start.at && p.at < end;
                    });
                if (presented && !cell.screen)
                    m_screenUnseen = true;
                if (!presented && m_screenUnseen)
                    cell.screen.reset();
            }
        }
    }
    constexpr int64_t kNanosecondsPerUs = 1000;
    cell.cpuProgramUs =
        CpuPerFrameUs((cpu - m_start.cpu) * kNanosecondsPerUs, kNanosecondsPerUs, frames);
    if (serverCpu && m_start.serverCpu)
        cell.cpuXServerUs = CpuPerFrameUs(serverCpu->usedNs - m_start.serverCpu->usedNs,
                                          serverCpu->resolutionNs, frames);
    const bool logKept = m_frames && !m_frames->Overflowed();
    const MeasuredStretch stretch{
        .start = m_start.at,
        .end = end,
        .frames = frames,
        .drained = m_drained,
        .sameCompositor = sameCompositor,
        .drawn = drawn,
        .logged = logKept ? std::optional(LoggedFrames{m_frames->Presents(), m_frames->Ticks()})
                          : std::nullopt};
    m_observers.AddFigures(stretch, cell);
    if (m_resized)
        LeaveOutFrameSizedFigures(cell);
    cell.peakRssKib = peakKib - measuringKib;
    cell.measuringKib = measuringKib;

    std::string frameRows;
    std::optional<CellFrames> pictured;
    const size_t grid = m_plan.size() / size_t(m_options.runs);
    // The pictures show each cell's first run.
    const bool picture = (!m_options.plot.empty() || !m_options.html.empty()) && m_cell < grid;
    // A resized cell's copies and markers were matched to one size: no rows of it.
    if ((!m_options.frames.empty() || picture) && m_damage && m_frames && !m_resized) {
        // A viewer that lost its server or some updates has no times to give.
        std::optional<std::vector<ViewerUpdate>> received;
        if (m_viewer)
            received = m_viewer->Received();
        std::vector<FrameRow> rows =
            CellFrameRows(*m_damage, m_screen.get(), screenCell, received ? &*received : nullptr,
                          *m_frames, frame, m_start.at, end);
        if (!m_options.frames.empty())
            frameRows = FramesCsvRows(
                {m_cell % grid + 1, int(m_cell / grid) + 1, plan.updateMode, plan.rate}, rows,
                m_origin);
        if (picture)
            pictured = CellFrames{plan.updateMode + ", " + plan.displayMode + ", " +
                                      std::to_string(plan.rate) + "/s",
                                  std::move(rows)};
    }
    std::vector<double> intervals;
    for (size_t i = 1; i < ticks.size(); ++i)
        intervals.push_back(double(ticks[i] - ticks[i - 1]) / 1e6);
    m_observers.Drop(TKept::ToStretchEnd);
    std::lock_guard lock(m_resultsLock);
    m_results.push_back(std::move(cell));
    m_intervals.push_back(std::move(intervals));
    m_frameRows.push_back(std::move(frameRows));
    if (pictured)
        m_pictured.push_back(std::move(*pictured));
}

int SweepDriver::OnPhaseEnd(void* self) noexcept {
    auto* driver = static_cast<SweepDriver*>(self);
    driver->m_phaseSource = 0;
    try {
        if (!driver->m_measuring) {
            if (driver->m_link) {
                // The warm-up is over; the cell starts once the backlog has gone, or at the bound.
                const int64_t now = MonotonicNanoseconds();
                if (driver->m_drainEnds == 0)
                    driver->m_drainEnds = now + int64_t(kDrainBoundS * kNanosecondsPerSecond);
                driver->m_drained = driver->m_link->Backlog() == 0;
                if (!driver->m_drained && now < driver->m_drainEnds) {
                    driver->ScheduleIn(kDrainPollS);
                    return G_SOURCE_REMOVE;
                }
                driver->m_drainEnds = 0;
            }
            // A screen the paint box is searched for: the cell starts once it is found
            // there, or at the bound (its figures are then null).
            if (driver->m_observers.Searching()) {
                const int64_t now = MonotonicNanoseconds();
                if (driver->m_searchEnds == 0)
                    driver->m_searchEnds = now + int64_t(kSearchBoundS * kNanosecondsPerSecond);
                if (now < driver->m_searchEnds) {
                    driver->ScheduleIn(kDrainPollS);
                    return G_SOURCE_REMOVE;
                }
            }
            driver->m_searchEnds = 0;
            driver->StartMeasuring();
            return G_SOURCE_REMOVE;
        }
        driver->FinishCell();
        if (++driver->m_cell < driver->m_plan.size())
            driver->SetUpCell();
        else
            driver->Finish();
    } catch (const std::exception& e) {
        // A cell that cannot be set up ends the sweep; what was measured is kept.
        std::fprintf(stderr, "tamrix-sweep: %s\n", e.what());
        driver->m_setUpFailed = true;
        driver->Finish();
    }
    return G_SOURCE_REMOVE;
}

void SweepDriver::Finish() {
    if (m_secondSource) {
        g_source_remove(m_secondSource);
        m_secondSource = 0;
    }
    if (m_finished)
        m_finished();
}

int SweepDriver::OnSecond(void* self) noexcept {
    auto* driver = static_cast<SweepDriver*>(self);
    if (driver->m_progress && driver->m_cell < driver->m_plan.size())
        driver->m_progress(driver->m_cell + 1, driver->m_plan.size(), driver->m_plan[driver->m_cell],
                           driver->SecondsLeft());
    return G_SOURCE_CONTINUE;
}
