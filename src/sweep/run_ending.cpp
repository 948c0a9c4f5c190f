#include "sweep/run_ending.h"

#include "figures/cell_runs.h"
#include "observers/machine.h"
#include "reports/html_report.h"
#include "reports/markdown_report.h"
#include "reports/openmetrics.h"
#include "reports/plot.h"
#include "reports/report.h"
#include "reports/report_columns.h"
#include "reports/sweep_warnings.h"
#include "reports/table_summary.h"
#include "reports/terminal_style.h"
#include "reports/whole_file.h"
#include "sweep/sweep_main.h"
#include "waveform/renderer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

namespace {

// The report as it stands, with the cells the files may hold; the lock is held. A run
// cut short keeps the runs it finished: each cell reached holds those of its own.
SweepReport ReportSoFar(const Invocation& run) {
    SweepReport report = run.report;
    std::vector<CellResult> measured;
    if (run.driver)
        measured = run.driver->Results();
    if (measured.size() > run.keptCells)
        measured.resize(run.keptCells);
    report.cells = GatherRuns(measured, run.plannedCells);
    report.machine.loadEnd = CurrentLoadAverage(); // as the report is written
    return report;
}

// "3 of 4 cells", or with runs "7 of 8 cell runs (4 cells, 2 runs each)".
std::string Done(const Invocation& run, size_t measured) {
    const size_t runs = size_t(run.options.runs);
    if (runs == 1)
        return std::to_string(measured) + " of " + std::to_string(run.plannedCells) + " cells";
    return std::to_string(measured) + " of " + std::to_string(run.plannedCells * runs) +
           " cell runs (" + std::to_string(run.plannedCells) + " cells, " + std::to_string(runs) +
           " runs each)";
}

// On the window's thread, which sizes the frame; the lock is held.
void NoteFrameSize(Invocation& run) {
    if (run.report.settings) {
        run.report.settings->frameWidth = FrameWidth;
        run.report.settings->frameHeight = FrameHeight;
    }
}

bool ToStandardOutput(const SweepOptions& options) {
    return (!options.json.empty() && NamesStandardOutput(options.json)) ||
           (!options.csv.empty() && NamesStandardOutput(options.csv));
}

// The end of a run, on whichever thread it came: a line of what happened, the table with
// its summary, the final files and a line naming those written; the lock is held.
// Returns the exit status.
int WriteFinal(Invocation& run, TEnd end) {
    SweepReport report = ReportSoFar(run);
    std::vector<std::vector<double>> intervals;
    if (run.driver) {
        std::vector<std::vector<double>> measured = run.driver->Intervals();
        measured.resize(std::min(measured.size(), RunsIn(report)));
        intervals = GatherRunLists(measured, run.plannedCells);
    }
    intervals.resize(report.cells.size());
    const std::vector<CellFrames> frames = run.driver ? run.driver->PicturedFrames()
                                                      : std::vector<CellFrames>{};
    const size_t runs = RunsIn(report);
    report.complete = end == TEnd::Done && runs == run.plannedCells * size_t(run.options.runs);
    const std::string done = Done(run, runs);
    if (end == TEnd::Signal)
        Say("interrupted after " + done);
    else if (end == TEnd::WindowClosed)
        Say("the window was closed after " + done);
    else if (!report.complete && (end == TEnd::Done || end == TEnd::SetUpFailed))
        Say("the sweep stopped after " + done);

    bool written = true;
    // With a report on standard output, the table goes to standard error.
    FILE* table = ToStandardOutput(run.options) ? stderr : stdout;
    const TColour colour = ColourOf(table);
    bool tableFailed = false;
    const auto show = [&](const std::string& text) {
        if (tableFailed)
            return;
        if (std::fputs(text.c_str(), table) < 0 || std::fflush(table) != 0) {
            Say(std::string("cannot write the table: ") + std::strerror(errno));
            tableFailed = true;
            written = false;
        }
    };
    show(CompositorLine(report) + "\n" + ReportTable(report, colour, run.options.columns) +
         ReportSummary(report, colour) + "\n");
    for (const std::string& warning : SweepWarnings(report))
        Say("warning: " + warning);
    std::vector<std::string> files;
    const auto attempt = [&](const std::string& path, const auto& write) {
        if (path.empty())
            return;
        try {
            write();
            files.push_back(path == "-" ? "standard output" : path);
        } catch (const std::exception& e) {
            Say(e.what());
            written = false;
        }
    };
    attempt(run.options.json, [&] { WriteWhole(run.options.json, ReportJson(report)); });
    attempt(run.options.csv, [&] { WriteWhole(run.options.csv, ReportCsv(report)); });
    if (run.driver)
        attempt(run.options.frames,
                [&] { WriteWhole(run.options.frames, run.driver->FrameRowsCsv(runs)); });
    attempt(run.options.openMetrics,
            [&] { WriteWhole(run.options.openMetrics, ReportOpenMetrics(report)); });
    attempt(run.options.plot, [&] { DrawPlot(report, intervals, frames, run.options.plot); });
    attempt(run.options.markdown,
            [&] { WriteWhole(run.options.markdown, ReportMarkdown(report)); });
    attempt(run.options.html, [&] {
        WriteWhole(run.options.html, ReportHtml(report, PlotSvg(report, intervals, frames)));
    });
    if (!files.empty()) {
        std::string line = "wrote";
        for (size_t i = 0; i < files.size(); ++i)
            line += (i == 0 ? " " : ", ") + files[i];
        show(line + "\n");
    }
    int status = kSweepDone;
    if (end == TEnd::LostDisplay)
        status = kSweepLostDisplay;
    else if (end == TEnd::SetUpFailed)
        // As a display that could not be used: at the start nothing was measured.
        status = runs == 0 ? kSweepUsage : kSweepLostDisplay;
    else if (!written)
        status = kSweepOutputFailed;
    else if (!report.complete)
        status = kSweepInterrupted;
    run.endStatus = status;
    return status;
}

// The lock, for the first way out; a later one ends the program as the first decided.
std::unique_lock<std::mutex> ClaimEnd(Invocation& run) {
    std::unique_lock lock(run.lock);
    if (run.endStatus)
        std::_Exit(*run.endStatus);
    return lock;
}

} // namespace

// The JSON and the CSV so far, so that a run killed outright keeps what it measured.
// Streams get the report once, at the end.
void WriteSoFar(Invocation& run) {
    std::lock_guard lock(run.lock);
    if (run.endStatus || !run.driver)
        return;
    NoteFrameSize(run);
    SweepReport report = ReportSoFar(run);
    if (RunsIn(report) <= run.writtenCells)
        return;
    run.writtenCells = RunsIn(report);
    report.complete = false;
    const auto rewrite = [](const std::string& path, const std::string& content) {
        try {
            if (!path.empty() && Rewritable(path))
                WriteWhole(path, content);
        } catch (const std::exception& e) {
            Say(e.what());
        }
    };
    rewrite(run.options.json, ReportJson(report));
    rewrite(run.options.csv, ReportCsv(report));
    rewrite(run.options.frames, run.driver->FrameRowsCsv(run.writtenCells));
    rewrite(run.options.openMetrics, ReportOpenMetrics(report));
}

void NoteSignal(Invocation& run) {
    run.interrupted = true;
    std::lock_guard lock(run.lock);
    if (!run.endStatus && run.keptCells == kEveryCell)
        run.keptCells = run.driver ? run.driver->Results().size() : 0;
}

int EndRun(Invocation& run, TEnd end) {
    const auto lock = ClaimEnd(run);
    NoteFrameSize(run);
    return WriteFinal(run, end);
}

[[noreturn]] void EndNow(Invocation& run, TEnd end) {
    int status = kSweepInterrupted;
    {
        const auto lock = ClaimEnd(run);
        try {
            if (run.driver)
                status = WriteFinal(run, end);
            else
                Say("interrupted before the sweep began; nothing written");
        } catch (...) {
        }
        if (run.xvfb)
            run.xvfb->Stop();
        std::_Exit(end == TEnd::LostDisplay ? kSweepLostDisplay : status);
    }
}

void Say(const std::string& line) {
    std::fprintf(stderr, "tamrix-sweep: %s\n", line.c_str());
}
