#include "reports/compare.h"

#include "reports/text_table.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

std::string CellName(const CellResult& c) {
    return c.updateMode + ", " + c.displayMode + ", " + std::to_string(c.rate) + "/s";
}

bool SameCell(const CellResult& a, const CellResult& b) {
    return a.updateMode == b.updateMode && a.displayMode == b.displayMode && a.rate == b.rate;
}

ComparedFigure Compared(const std::optional<double>& older, const std::optional<double>& newer) {
    ComparedFigure figure{older, newer, std::nullopt};
    if (older && newer && *older > 0)
        figure.ratio = *newer / *older;
    return figure;
}

std::optional<double> P99(const CellResult& c) {
    return c.intervalMs ? std::optional<double>(c.intervalMs->p99) : std::nullopt;
}

std::optional<double> ShownPerS(const CellResult& c) {
    return c.screen ? std::optional<double>(c.screen->shownPerS) : std::nullopt;
}

std::optional<double> ScreenLatency(const CellResult& c) {
    return c.screen ? c.screen->latencyMedianMs : std::nullopt;
}

std::string RatioText(const std::optional<double>& ratio) {
    return ratio ? Figure(*ratio, 3) : "-";
}

// Old, new and their ratio, as three cells of the table.
void AddFigure(std::vector<std::string>& row, const ComparedFigure& figure, int decimals) {
    row.push_back(OrDash(figure.older, decimals));
    row.push_back(OrDash(figure.newer, decimals));
    row.push_back(RatioText(figure.ratio));
}

std::string Plain(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string FrameSize(const RunSettings& s) {
    return std::to_string(s.frameWidth) + "x" + std::to_string(s.frameHeight);
}

// What the two runs were asked to do differently, one line each.
std::vector<std::string> OtherSettings(const SweepReport& older, const SweepReport& newer) {
    std::vector<std::string> lines;
    const auto differ = [&](const std::string& what, const std::string& o, const std::string& n) {
        if (o != n)
            lines.push_back("the reports were made with other " + what + ": " + o + " (old), " + n +
                            " (new)");
    };
    differ("policies", older.policy, newer.policy);
    if (!older.settings || !newer.settings) {
        if (older.settings || newer.settings)
            lines.push_back(std::string("the ") + (older.settings ? "new" : "old") +
                            " report does not say how long its cells ran or its frame size");
        return lines;
    }
    const RunSettings &o = *older.settings, &n = *newer.settings;
    differ("seconds per cell", Plain(o.seconds), Plain(n.seconds));
    differ("warm-ups", Plain(o.warmup), Plain(n.warmup));
    differ("frame sizes", FrameSize(o), FrameSize(n));
    return lines;
}

} // namespace

int Comparison::Flagged() const {
    return int(std::count_if(cells.begin(), cells.end(),
                             [](const ComparedCell& c) { return !c.worse.empty(); }));
}

bool Comparison::Failed() const {
    return Flagged() > 0 || !onlyInOld.empty() || !incomplete.empty();
}

Comparison CompareReports(const SweepReport& older, const SweepReport& newer,
                          double thresholdPercent) {
    const double fall = 1 - thresholdPercent / 100, rise = 1 + thresholdPercent / 100;
    Comparison result;
    for (const CellResult& o : older.cells) {
        const auto n = std::find_if(newer.cells.begin(), newer.cells.end(),
                                    [&](const CellResult& c) { return SameCell(o, c); });
        if (n == newer.cells.end()) {
            result.onlyInOld.push_back(CellName(o));
            continue;
        }
        ComparedCell c;
        c.updateMode = o.updateMode;
        c.displayMode = o.displayMode;
        c.rate = o.rate;
        // No frame drawn before is no frame to lose; any drawn before and none now is a fall.
        c.drawn = Compared(o.drawnPerS, n->drawnPerS);
        c.cpu = Compared(o.cpuProgramUs, n->cpuProgramUs);
        c.xServerCpu = Compared(o.cpuXServerUs, n->cpuXServerUs);
        c.p99 = Compared(P99(o), P99(*n));
        c.shown = Compared(ShownPerS(o), ShownPerS(*n));
        c.screenLatency = Compared(ScreenLatency(o), ScreenLatency(*n));
        c.obscured = o.obscured || n->obscured;
        if (c.obscured)
            c.drawn.ratio = c.shown.ratio = std::nullopt;
        if (c.drawn.ratio && *c.drawn.ratio < fall)
            c.worse.push_back("drawn/s fell");
        if (c.cpu.ratio && *c.cpu.ratio > rise)
            c.worse.push_back("CPU/frame rose");
        if (c.xServerCpu.ratio && *c.xServerCpu.ratio > rise)
            c.worse.push_back("X server's CPU/frame rose");
        if (c.p99.ratio && *c.p99.ratio > rise)
            c.worse.push_back("p99 interval rose");
        if (c.shown.ratio && *c.shown.ratio < fall)
            c.worse.push_back("shown/s fell");
        result.cells.push_back(std::move(c));
    }
    for (const CellResult& n : newer.cells)
        if (std::none_of(older.cells.begin(), older.cells.end(),
                         [&](const CellResult& c) { return SameCell(n, c); }))
            result.onlyInNew.push_back(CellName(n));
    for (const auto& [side, report] : {std::pair<const char*, const SweepReport&>{"old", older},
                                       std::pair<const char*, const SweepReport&>{"new", newer}})
        if (!report.complete)
            result.incomplete.push_back(side);
    result.warnings = OtherSettings(older, newer);
    return result;
}

std::string ComparisonTable(const Comparison& comparison, const SweepReport& older,
                            const SweepReport& newer) {
    std::string out = "old: " + older.machine.xServer + ", " + older.machine.cpu + ", " +
                      older.started + "\nnew: " + newer.machine.xServer + ", " +
                      newer.machine.cpu + ", " + newer.started + "\n\n";
    TextTable table({"update mode", "figure", "rate", "drawn old", "new", "×", "cpu µs old",
                     "new", "×", "X µs old", "new", "×", "p99 ms old", "new", "×",
                     "shown old", "new", "×", "scr lat old", "new", "×", "flagged"});
    for (const ComparedCell& c : comparison.cells) {
        std::string worse;
        for (const std::string& w : c.worse)
            worse += (worse.empty() ? "" : "; ") + w;
        std::vector<std::string> row = {c.updateMode, c.displayMode, std::to_string(c.rate)};
        AddFigure(row, c.drawn, 1);
        AddFigure(row, c.cpu, 1);
        AddFigure(row, c.xServerCpu, 1);
        AddFigure(row, c.p99, 3);
        AddFigure(row, c.shown, 1);
        AddFigure(row, c.screenLatency, 3);
        if (c.obscured)
            worse += std::string(worse.empty() ? "" : "; ") + "obscured: drawn, shown not compared";
        row.push_back(worse.empty() ? "-" : worse);
        table.Add(row);
    }
    for (const std::string& warning : comparison.warnings)
        out += "warning: " + warning + "\n";
    if (!comparison.warnings.empty())
        out += "\n";
    out += table.Render();
    out += "drawn: frames the X server drew per second; cpu µs: the window's thread's CPU time "
           "per frame;\nX µs: the X server's CPU time per frame; p99 ms: 99th percentile of the "
           "intervals between\nticks; shown: distinct frames seen on the screen per second; "
           "scr lat: median ms from a\nframe's tick to the screen; ×: new / old; -: not "
           "measured (the screen: not in a report of\nschema /1), or no ratio to a figure of 0.\n";
    for (const std::string& side : comparison.incomplete)
        out += "flagged: the " + side + " report is incomplete (its sweep was cut short)\n";
    for (const std::string& name : comparison.onlyInOld)
        out += "flagged: only in the old report: " + name + "\n";
    for (const std::string& name : comparison.onlyInNew)
        out += "only in the new report: " + name + "\n";
    out += std::to_string(comparison.Flagged()) + " of " + std::to_string(comparison.cells.size()) +
           " cells flagged\n";
    return out;
}
