#include "reports/compare.h"

#include "figures/cell_runs.h"
#include "figures/mann_whitney.h"
#include "reports/text_table.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

constexpr const char* kNoSpread = "no spread";

// The figures a comparison flags, each the way the figure table calls worse.
struct JudgedFigure {
    ComparedFigure ComparedCell::*field;
    const char* figure;
    const char* label;
};
constexpr JudgedFigure kJudged[] = {
    {&ComparedCell::drawn, "drawn_per_s", "drawn/s"},
    {&ComparedCell::cpu, "cpu_us_per_frame.program", "CPU/frame"},
    {&ComparedCell::xServerCpu, "cpu_us_per_frame.x_server", "X server's CPU/frame"},
    {&ComparedCell::p99, "interval_ms.p99", "p99 interval"},
    {&ComparedCell::shown, "screen.shown_per_s", "shown/s"},
};

std::string CellName(const CellResult& c) {
    return c.updateMode + ", " + c.displayMode + ", " + std::to_string(c.rate) + "/s";
}

bool SameCell(const CellResult& a, const CellResult& b) {
    return a.updateMode == b.updateMode && a.displayMode == b.displayMode && a.rate == b.rate;
}

// The figure's medians, their ratio, and what the runs on both sides say of its change.
ComparedFigure Compared(const CellResult& older, const CellResult& newer, const char* name,
                        double level) {
    const FigureInfo& measure = FigureNamed(name);
    ComparedFigure figure;
    figure.older = measure.get(older);
    figure.newer = measure.get(newer);
    if (figure.older && figure.newer && *figure.older > 0)
        figure.ratio = *figure.newer / *figure.older;
    const std::vector<double> o = FigureRuns(older, measure), n = FigureRuns(newer, measure);
    if (o.size() < 2 || n.size() < 2)
        return figure;
    const RankTestResult test = MannWhitney(o, n);
    figure.noise = test.minimumP < level ? TNoise::Tested : TNoise::TooFewRuns;
    if (figure.noise == TNoise::Tested)
        figure.p = test.p;
    return figure;
}

// A change past the threshold is flagged unless the runs show it within their noise.
void Judge(ComparedCell& cell, const ComparedFigure& figure, const std::string& what,
           double level) {
    if (figure.noise == TNoise::Tested && !(figure.p && *figure.p < level)) {
        cell.withinNoise.push_back(what + " (p " + Shown(figure.p.value_or(1), 3) + ")");
        return;
    }
    cell.worse.push_back(what);
    cell.evidence.push_back(figure.noise == TNoise::Tested ? "p " + Shown(*figure.p, 3)
                                                           : std::string(kNoSpread));
}

// "drawn/s fell (p 0.008)"; where every flag of the cell is without spread, that is said
// once: "drawn/s fell; p99 interval rose (no spread)".
std::string Flags(const ComparedCell& c) {
    const bool noSpread = std::all_of(c.evidence.begin(), c.evidence.end(),
                                      [](const std::string& e) { return e == kNoSpread; });
    std::string flags;
    for (size_t i = 0; i < c.worse.size(); ++i)
        flags += (i == 0 ? "" : "; ") + c.worse[i] + (noSpread ? "" : " (" + c.evidence[i] + ")");
    if (flags.empty())
        return "-";
    return noSpread ? flags + " (" + kNoSpread + ")" : flags;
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
    differ("links to the X server", LinkText(older.link), LinkText(newer.link));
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
    result.level = kDefaultSignificanceLevel;
    result.thresholdPercent = thresholdPercent;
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
        const double level = result.level;
        // No frame drawn before is no frame to lose; any drawn before and none now is a fall.
        for (const JudgedFigure& judged : kJudged)
            c.*judged.field = Compared(o, *n, judged.figure, level);
        c.screenLatency = Compared(o, *n, "screen.latency_ms.median", level);
        c.obscured = o.obscured.value_or(false) || n->obscured.value_or(false);
        if (c.obscured)
            c.drawn.ratio = c.shown.ratio = std::nullopt;
        for (const JudgedFigure& judged : kJudged) {
            const ComparedFigure& figure = c.*judged.field;
            const TWorse worse = FigureNamed(judged.figure).worse;
            if (figure.ratio && ((worse == TWorse::Lower && *figure.ratio < fall) ||
                                 (worse == TWorse::Higher && *figure.ratio > rise)))
                Judge(c, figure, std::string(judged.label) +
                                     (worse == TWorse::Lower ? " fell" : " rose"),
                      level);
        }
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

std::vector<std::string> ComparedReports(const SweepReport& older, const SweepReport& newer) {
    const auto line = [](const char* side, const SweepReport& r) {
        const int runs = r.settings ? r.settings->runs : 1;
        return std::string(side) + ": " + r.machine.xServer + ", " + r.machine.cpu + ", " +
               r.started + ", " + std::to_string(runs) + (runs == 1 ? " run" : " runs") +
               " per cell";
    };
    return {line("old", older), line("new", newer)};
}

std::vector<std::string> ComparisonHeading() {
    return {"update mode", "figure",      "rate", "drawn old", "new", "×",
            "cpu µs old",  "new",         "×",    "X µs old",  "new", "×",
            "p99 ms old",  "new",         "×",    "shown old", "new", "×",
            "scr lat old", "new",         "×",    "flagged"};
}

std::vector<std::vector<std::string>> ComparisonRows(const Comparison& comparison) {
    std::vector<std::vector<std::string>> rows;
    for (const ComparedCell& c : comparison.cells) {
        std::vector<std::string> row = {c.updateMode, c.displayMode, std::to_string(c.rate)};
        AddFigure(row, c.drawn, 1);
        AddFigure(row, c.cpu, 1);
        AddFigure(row, c.xServerCpu, 1);
        AddFigure(row, c.p99, 3);
        AddFigure(row, c.shown, 1);
        AddFigure(row, c.screenLatency, 3);
        std::string flags = Flags(c);
        if (c.obscured)
            flags = (flags == "-" ? "" : flags + "; ") + "obscured: drawn, shown not compared";
        row.push_back(flags);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::string> ComparisonNotes(const Comparison& comparison) {
    std::vector<std::string> notes = {
        "drawn: frames the X server drew per second; cpu µs: the window's thread's CPU time "
        "per frame;\nX µs: the X server's CPU time per frame; p99 ms: 99th percentile of the "
        "intervals between\nticks; shown: distinct frames seen on the screen per second; scr lat: "
        "median ms from a\nframe's tick to the screen; each the median of the cell's runs; ×: new "
        "/ old; -: not\nmeasured (the screen: not in a report of schema /1), or no ratio to a "
        "figure of 0.\nflagged: past the threshold and, with runs "
        "enough, significant by the\ntwo-sided Mann–Whitney U test of the runs (p < " +
        Plain(comparison.level) + ")."};
    size_t oneRun = 0, tooFew = 0;
    for (const ComparedCell& c : comparison.cells) {
        const std::vector<const ComparedFigure*> figures = c.Figures();
        const auto any = [&](TNoise noise) {
            return std::any_of(figures.begin(), figures.end(), [&](const ComparedFigure* f) {
                return f->ratio && f->noise == noise;
            });
        };
        oneRun += any(TNoise::OneRun);
        tooFew += any(TNoise::TooFewRuns);
    }
    const auto cells = [](size_t n) { return std::to_string(n) + (n == 1 ? " cell" : " cells"); };
    if (oneRun > 0)
        notes.push_back("without spread: one run on a side in " + cells(oneRun) +
                        "; their changes are judged by the threshold alone");
    if (tooFew > 0)
        notes.push_back("without enough runs: too few runs on a side in " + cells(tooFew) +
                        " for the rank test ever to\nreach p < " + Plain(comparison.level) +
                        " (4 runs a side can); their changes are judged by the threshold alone");
    for (const ComparedCell& c : comparison.cells)
        for (const std::string& change : c.withinNoise)
            notes.push_back("within the noise, not flagged: " + c.updateMode + ", " +
                            c.displayMode + ", " + std::to_string(c.rate) + "/s: " + change);
    for (const std::string& side : comparison.incomplete)
        notes.push_back("flagged: the " + side + " report is incomplete (its sweep was cut short)");
    for (const std::string& name : comparison.onlyInOld)
        notes.push_back("flagged: only in the old report: " + name);
    for (const std::string& name : comparison.onlyInNew)
        notes.push_back("only in the new report: " + name);
    notes.push_back(std::to_string(comparison.Flagged()) + " of " +
                    std::to_string(comparison.cells.size()) + " cells flagged");
    return notes;
}

std::string ComparisonTable(const Comparison& comparison, const SweepReport& older,
                            const SweepReport& newer) {
    std::string out;
    for (const std::string& line : ComparedReports(older, newer))
        out += line + "\n";
    out += "\n";
    TextTable table(ComparisonHeading());
    for (std::vector<std::string>& row : ComparisonRows(comparison))
        table.Add(std::move(row));
    for (const std::string& warning : comparison.warnings)
        out += "warning: " + warning + "\n";
    if (!comparison.warnings.empty())
        out += "\n";
    out += table.Render();
    for (const std::string& note : ComparisonNotes(comparison))
        out += note + "\n";
    return out;
}
