/*
 * Compares two sweep reports cell by cell and renders the result as verdicts, table rows and
 * notes; cells pair by update mode, display mode and rate. CompareReports builds one
 * ComparedFigure per entry of JudgedFigureKinds in each paired cell, and Measured sets a p only
 * where both sides hold runs. Those tests split into a gated and an ungated family, and
 * JudgeFamily corrects and judges each; only gated figures judged Worse flag a cell. Flags,
 * ComparisonNotes and ComparedCell::Figure index each cell's figures in the order of
 * JudgedFigureKinds.
 */
#include "reports/compare.h"

#include "figures/cell_runs.h"
#include "figures/holm.h"
#include "figures/mann_whitney.h"
#include "reports/text_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace {

// A cell with update mode A, display mode B and rate 60 is named "A, B, 60/s"; the notes and the
// only-in-one-report lists use this text.
std::string CellName(const std::string& updateMode, const std::string& displayMode, int rate) {
    return updateMode + ", " + displayMode + ", " + std::to_string(rate) + "/s";
}

std::string CellName(const CellResult& c) {
    return CellName(c.updateMode, c.displayMode, c.rate);
}

// The pairing key ignores obscured, resized and the figures. When the newer report holds two cells
// with one key, CompareReports pairs the old cell with the first of them.
bool SameCell(const CellResult& a, const CellResult& b) {
    return a.updateMode == b.updateMode && a.displayMode == b.displayMode && a.rate == b.rate;
}

// Which way the figure table calls worse.
TWorse Worse(const JudgedFigureKind& kind) { return FigureNamed(kind.runFigure).worse; }

// A kind whose figure is worse when lower gets " fell" after its label, any other kind " rose";
// Flags shows this text for a worse cell.
std::string WorseLabel(const JudgedFigureKind& kind) {
    return std::string(kind.label) + (Worse(kind) == TWorse::Lower ? " fell" : " rose");
}

// Several kinds share one gate word: "latency" gates four kinds, so one word switches a whole
// group.
bool Gated(const JudgedFigureKind& kind, const std::vector<std::string>& gate) {
    return std::find(gate.begin(), gate.end(), kind.gate) != gate.end();
}

// %g prints up to six significant digits in the shortest form: 5.0 prints "5". Values that agree
// to six digits therefore print alike, and OtherSettings reports no difference between them.
std::string Plain(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The figure before its test: what both sides measured, or why it cannot be compared.
ComparedFigure Measured(const CellResult& older, const CellResult& newer,
                        const JudgedFigureKind& kind, bool obscured, bool resized,
                        const std::vector<std::string>& gate) {
    const FigureInfo& measure = FigureNamed(kind.runFigure);
    ComparedFigure figure;
    figure.older = measure.get(older);
    figure.newer = measure.get(newer);
    // judged is false only when neither side measured the figure. Such a figure is returned with
    // no reason, and the tests, Flags and the notes all skip it.
    figure.judged = figure.older || figure.newer;
    figure.gated = Gated(kind, gate);
    if (!figure.judged)
        return figure;
    // The reasons are checked in this order. For a kind spoilt by both a cover and a resize, a
    // cell that was both covered and resized reports only the cover.
    if (obscured && kind.spoiltByCover) {
        figure.outcome = TOutcome::Unknown;
        figure.why = "the cell was covered on a side: its frames measured the cover";
        return figure;
    }
    if (resized && kind.frameSized) {
        figure.outcome = TOutcome::Unknown;
        figure.why = "the window was resized on a side: its frames were matched to another size";
        return figure;
    }
    // Past this point both medians exist. A one-sided figure names the side that measured it, e.g.
    // "measured by the old report only" when the newer report lacks it.
    if (!figure.older || !figure.newer) {
        figure.outcome = TOutcome::Unknown;
        figure.why = std::string("measured by the ") + (figure.older ? "old" : "new") +
                     " report only";
        return figure;
    }
    const std::vector<double> o = FigureRuns(older, measure), n = FigureRuns(newer, measure);
    if (o.empty() || n.empty()) { // a median that none of its runs holds
        figure.outcome = TOutcome::Unknown;
        figure.why = std::string("no run of the ") + (o.empty() ? "old" : "new") +
                     " report holds it";
        return figure;
    }
    // Only here does a figure get a p. CompareReports tests exactly the figures that have one, and
    // JudgeFamily sets their outcome and ratio.
    figure.p = MannWhitney(o, n).p;
    return figure;
}

// figure points into a ComparedCell of result.cells, and kind points into the static list of
// JudgedFigureKinds. older and newer hold the two sides' runs of the figure, as handed to
// JudgeFigure.
struct Tested {
    ComparedFigure* figure;
    const JudgedFigureKind* kind;
    std::vector<double> older, newer;
};

// One family's tests corrected together, and each judged.
void JudgeFamily(std::vector<Tested>& family, double threshold, double level) {
    // p is gathered in family order, so adjusted[i] belongs to family[i]. Every entry has a p,
    // because CompareReports only adds figures that have one.
    std::vector<double> p;
    for (const Tested& t : family)
        p.push_back(*t.figure->p);
    const std::vector<double> adjusted = HolmAdjusted(p);
    for (size_t i = 0; i < family.size(); ++i) {
        ComparedFigure& f = *family[i].figure;
        f.adjustedP = adjusted[i];
        // threshold arrives in percent and is passed as a fraction: 5 becomes 0.05. The family's
        // size goes along with each figure's raw and adjusted p.
        const FigureVerdict v = JudgeFigure(family[i].older, family[i].newer,
                                            Worse(*family[i].kind), threshold / 100,
                                            {*f.p, adjusted[i], family.size(), level});
        f.outcome = v.outcome;
        f.ratio = v.ratio;
        f.lowerRatio = v.lowerRatio;
        f.upperRatio = v.upperRatio;
        f.runsNeeded = v.runsNeeded;
    }
}

// A figure with no ratio shows "-", which WideGlossary explains as not measured or no ratio to a
// figure of 0.
std::string RatioText(const std::optional<double>& ratio) {
    return ratio ? Figure(*ratio, 3) : "-";
}

// "×0.700 [0.650, 0.751]"
std::string RatioWithInterval(const ComparedFigure& f) {
    // The bracketed bounds appear only when both exist; otherwise the ratio is followed by a note
    // that the runs were too few.
    if (!f.ratio)
        return "no ratio";
    std::string text = "×" + Figure(*f.ratio, 3);
    if (f.lowerRatio && f.upperRatio)
        text += " [" + Figure(*f.lowerRatio, 3) + ", " + Figure(*f.upperRatio, 3) + "]";
    else
        text += " [no interval: too few runs]";
    return text;
}

std::string PText(double p) { return "p " + Shown(p, 3); }

// Old, new and their ratio, as three cells of the table.
void AddFigure(std::vector<std::string>& row, const ComparedFigure& figure, int decimals) {
    row.push_back(OrDash(figure.older, decimals));
    row.push_back(OrDash(figure.newer, decimals));
    row.push_back(RatioText(figure.ratio));
}

std::string FrameSize(const RunSettings& s) {
    return std::to_string(s.frameWidth) + "x" + std::to_string(s.frameHeight);
}

// What the two runs were asked to do differently, one line each.
std::vector<std::string> OtherSettings(const SweepReport& older, const SweepReport& newer) {
    std::vector<std::string> lines;
    // differ compares the rendered texts and adds a line only when they differ, so values that
    // print alike count as equal.
    const auto differ = [&](const std::string& what, const std::string& o, const std::string& n) {
        if (o != n)
            lines.push_back("the reports were made with other " + what + ": " + o + " (old), " + n +
                            " (new)");
    };
    differ("policies", older.policy, newer.policy);
    differ("links to the X server", LinkText(older.link), LinkText(newer.link));
    // When only one report carries settings, the line names the side without them: if the old
    // report has settings, the new one lacks them. Unless both have settings, seconds, warm-ups
    // and frame sizes are not compared, and with neither nothing is said.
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

bool Interleaved(const SweepReport& older, const SweepReport& newer) {
    // Both reports must carry interleaving data with the same invocation id and name different
    // sides; two reports from one side do not count.
    return older.interleaved && newer.interleaved && older.interleaved->id == newer.interleaved->id &&
           older.interleaved->side != newer.interleaved->side;
}

// Runs made apart share no stretch of the machine's load: say so, and by how much the load
// differed as each began.
std::vector<std::string> Timing(const SweepReport& older, const SweepReport& newer) {
    // Interleaved reports get only this line. Others get the measured-apart warning with the gap
    // between the first entries of loadStart: 0.50 and 1.25 give a gap of 0.75.
    if (Interleaved(older, newer))
        return {"the two sides were measured interleaved, turn by turn, in one invocation (" +
                older.interleaved->id + "): a change of the machine's load falls on both"};
    std::string line = "the reports were measured apart (" + older.started + ", " + newer.started +
                       "): runs made at different times can differ by the machine's load, "
                       "which no test of their runs can tell from a change of the path";
    const auto& o = older.machine.loadStart;
    const auto& n = newer.machine.loadStart;
    // When one side lacks its load average, the text names that side; when both lack it, it reads
    // "either report".
    if (o && n)
        line += "; the 1-minute load average was " + Figure((*o)[0], 2) + " as the old began, " +
                Figure((*n)[0], 2) + " as the new began, " + Figure(std::fabs((*n)[0] - (*o)[0]), 2) +
                " apart";
    else
        line += "; the load average is not known for " +
                std::string(!o && !n ? "either report" : (!o ? "the old report" : "the new report"));
    return {line + " (tamrix-sweep ab measures both sides interleaved)"};
}

// CompareReports takes the minimum over all cells, so a single cell with one run on a side makes
// TooFewRunsWarning speak of one run.
size_t FewestRunsOfCell(const CellResult& older, const CellResult& newer) {
    return std::min(RunsOf(older).size(), RunsOf(newer).size());
}

} // namespace

std::string CellName(const ComparedCell& c) {
    return CellName(c.updateMode, c.displayMode, c.rate);
}

// CompareReports pushes worse and evidence together, so index i pairs a label with its adjusted p.
// Unknown gated figures follow, then obscured and resized, each joined by "; ", e.g. "<label> fell
// (p …); unknown: latency, screen latency; obscured". A cell with none of these shows "-".
std::string Flags(const ComparedCell& c) {
    std::string flags;
    for (size_t i = 0; i < c.worse.size(); ++i)
        flags += (i == 0 ? "" : "; ") + c.worse[i] + " (" + c.evidence[i] + ")";
    std::string unknown;
    const std::vector<JudgedFigureKind>& kinds = JudgedFigureKinds();
    for (size_t i = 0; i < kinds.size(); ++i) {
        const ComparedFigure& f = c.figures[i];
        if (f.judged && f.gated && f.outcome == TOutcome::Unknown)
            unknown += (unknown.empty() ? "" : ", ") + std::string(kinds[i].label);
    }
    if (!unknown.empty())
        flags += (flags.empty() ? "" : "; ") + ("unknown: " + unknown);
    if (c.obscured)
        flags += (flags.empty() ? "" : "; ") + std::string("obscured");
    if (c.resized)
        flags += (flags.empty() ? "" : "; ") + std::string("resized");
    return flags.empty() ? "-" : flags;
}

// The order of this list is the order of every cell's figures, so reordering or inserting a kind
// shifts the indexes that Flags and ComparisonNotes use. The fourth string is the gate word. As a
// function-local static the list is built once and its entries stay put, which Tested::kind relies
// on.
const std::vector<JudgedFigureKind>& JudgedFigureKinds() {
    static const std::vector<JudgedFigureKind> kinds = {
        {"drawn_per_s", "drawn/s", "drawn", "drawn", true, true},
        {"screen.shown_per_s", "shown/s", "shown", "shown", true, true},
        {"latency_ms.median", "latency", "lat", "latency", false, true},
        {"latency_ms.p99", "latency p99", "lat99", "latency", false, true},
        {"screen.latency_ms.median", "screen latency", "scr", "latency", false, true},
        {"screen.latency_ms.p99", "screen latency p99", "scr99", "latency", false, true},
        {"cpu_us_per_frame.program", "CPU/frame", "cpu", "cpu", false, false},
        {"cpu_us_per_frame.x_server", "X server's CPU/frame", "X", "x-cpu", false, false},
        {"interval_ms.p99", "p99 interval", "p99", "interval", false, false},
    };
    return kinds;
}

// With these words six of the nine kinds are gated: drawn/s, shown/s and the four latency figures.
std::vector<std::string> DefaultGate() { return {"drawn", "shown", "latency"}; }

// Collects the distinct gate words in the order first met: drawn, shown, latency, cpu, x-cpu,
// interval.
std::vector<std::string> GateWords() {
    std::vector<std::string> words;
    for (const JudgedFigureKind& kind : JudgedFigureKinds())
        if (std::find(words.begin(), words.end(), kind.gate) == words.end())
            words.push_back(kind.gate);
    return words;
}

// Finds a figure by name through its position in JudgedFigureKinds. A name not in that list throws
// out_of_range, so every kWideColumns entry must name a listed kind.
const ComparedFigure& ComparedCell::Figure(const char* runFigure) const {
    const std::vector<JudgedFigureKind>& kinds = JudgedFigureKinds();
    for (size_t i = 0; i < kinds.size() && i < figures.size(); ++i)
        if (std::string_view(kinds[i].runFigure) == runFigure)
            return figures[i];
    throw std::out_of_range(std::string("no judged figure is named ") + runFigure);
}

// A cell is flagged when it has any worse label, and CompareReports adds those only for gated
// figures judged Worse.
int Comparison::Flagged() const {
    return int(std::count_if(cells.begin(), cells.end(),
                             [](const ComparedCell& c) { return !c.worse.empty(); }));
}

// Only judged, gated figures count, so an ungated figure left Unknown never fails a strict
// comparison.
size_t ComparedCell::Unknown() const {
    return size_t(std::count_if(figures.begin(), figures.end(), [](const ComparedFigure& f) {
        return f.judged && f.gated && f.outcome == TOutcome::Unknown;
    }));
}

size_t Comparison::Unknown() const {
    size_t unknown = 0;
    for (const ComparedCell& c : cells)
        unknown += c.Unknown();
    return unknown;
}

// Cells found only in the new report never fail a comparison, and unknown gated figures fail it
// only under strict.
bool Comparison::Failed() const {
    return Flagged() > 0 || !onlyInOld.empty() || !incomplete.empty() ||
           (settings.strict && Unknown() > 0);
}

// fewest is 0 when no run count up to kMostRunsToAsk can decide. Example: 12 tests that need 6
// runs, with 3 runs a side, give a warning ending "6 runs a side can decide (--runs)"; with 6 or
// more runs there is no warning.
std::optional<std::string> TooFewRunsWarning(size_t runs, size_t tests, double level) {
    if (tests == 0)
        return std::nullopt;
    const size_t fewest = FewestRunsThatCanDecide(tests, level);
    if (fewest != 0 && runs >= fewest)
        return std::nullopt;
    const std::string needed = fewest == 0 ? "more than " + std::to_string(kMostRunsToAsk)
                                           : std::to_string(fewest);
    return "with " + std::to_string(runs) + (runs == 1 ? " run" : " runs") +
           " a side no change can be significant among the " + std::to_string(tests) +
           " gated figures compared (p < " + Plain(level) + " after correction): every one stays "
           "unknown unless its runs show it inside the threshold; " +
           needed + " runs a side can decide (--runs)";
}

// Example: 4 cells under the default gate give 4 × 6 = 24. CompareReports counts only the figures
// that got a p, so its tests can be fewer.
size_t TestsOfCells(size_t cells, const std::vector<std::string>& gate) {
    const std::vector<JudgedFigureKind>& kinds = JudgedFigureKinds();
    return cells * size_t(std::count_if(kinds.begin(), kinds.end(), [&](const JudgedFigureKind& k) {
               return Gated(k, gate);
           }));
}

Comparison CompareReports(const SweepReport& older, const SweepReport& newer,
                          const CompareSettings& settings) {
    Comparison result;
    result.level = kDefaultSignificanceLevel;
    result.settings = settings;
    const std::vector<JudgedFigureKind>& kinds = JudgedFigureKinds();
    // Starts at SIZE_MAX so that any cell lowers it; it reaches TooFewRunsWarning only when at
    // least one cell was paired.
    size_t fewestRuns = SIZE_MAX;
    std::vector<std::pair<const CellResult*, const CellResult*>> pairs;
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
        // A cover on either side marks the whole cell, and Measured then sets aside every kind
        // spoilt by a cover.
        c.obscured = o.obscured.value_or(false) || n->obscured.value_or(false);
        // A run measured at another frame size compares with nothing, however few of the
        // cell's runs it spoilt.
        c.resized = o.resized.value_or(false) || n->resized.value_or(false);
        // One figure per kind, in list order: every index into c.figures relies on this.
        for (const JudgedFigureKind& kind : kinds)
            c.figures.push_back(Measured(o, *n, kind, c.obscured, c.resized, settings.gate));
        fewestRuns = std::min(fewestRuns, FewestRunsOfCell(o, *n));
        result.cells.push_back(std::move(c));
        // pairs runs parallel to result.cells, so pairs[c] holds the two sides of cells[c]; its
        // pointers refer into the reports passed in.
        pairs.emplace_back(&o, &*n);
    }
    // The gated figures are one family, the others another: only the first can fail.
    std::vector<Tested> gated, others;
    // Tests are gathered only after every cell is pushed, because Tested keeps pointers into
    // result.cells and a later push_back could move them.
    for (size_t c = 0; c < result.cells.size(); ++c)
        for (size_t k = 0; k < kinds.size(); ++k) {
            ComparedFigure& f = result.cells[c].figures[k];
            if (!f.p)
                continue;
            const FigureInfo& measure = FigureNamed(kinds[k].runFigure);
            (f.gated ? gated : others)
                .push_back({&f, &kinds[k], FigureRuns(*pairs[c].first, measure),
                            FigureRuns(*pairs[c].second, measure)});
        }
    // Each family is corrected on its own, so ungated figures neither enlarge the gated family's
    // correction nor can flag a cell.
    JudgeFamily(gated, settings.thresholdPercent, result.level);
    JudgeFamily(others, settings.thresholdPercent, result.level);
    // Only the gated tests count; this number sizes the too-few-runs warning and is quoted in
    // VerdictGlossary.
    result.tests = gated.size();
    // Labels are added after judging, in kind order within each cell, with the adjusted p as
    // evidence.
    for (ComparedCell& c : result.cells)
        for (size_t k = 0; k < kinds.size(); ++k)
            if (const ComparedFigure& f = c.figures[k]; f.gated && f.outcome == TOutcome::Worse) {
                c.worse.push_back(WorseLabel(kinds[k]));
                c.evidence.push_back(PText(*f.adjustedP));
            }
    // Cells found only in the new report are listed for the notes but never enter Failed.
    for (const CellResult& n : newer.cells)
        if (std::none_of(older.cells.begin(), older.cells.end(),
                         [&](const CellResult& c) { return SameCell(n, c); }))
            result.onlyInNew.push_back(CellName(n));
    // A side whose report is not complete is named "old" or "new", and each one named fails the
    // comparison.
    for (const auto& [side, report] : {std::pair<const char*, const SweepReport&>{"old", older},
                                       std::pair<const char*, const SweepReport&>{"new", newer}})
        if (!report.complete)
            result.incomplete.push_back(side);
    result.warnings = OtherSettings(older, newer);
    // With no paired cells there is no run count to warn about.
    if (!result.cells.empty())
        if (const auto few = TooFewRunsWarning(fewestRuns, result.tests, result.level))
            result.warnings.push_back(*few);
    result.timing = Timing(older, newer);
    return result;
}

std::vector<std::string> ComparedReports(const SweepReport& older, const SweepReport& newer) {
    const auto line = [](const char* side, const SweepReport& r) {
        // A report without settings is shown with 1 run per cell; an interleaved report also names
        // its side.
        const int runs = r.settings ? r.settings->runs : 1;
        std::string text = std::string(side) + ": " + r.machine.xServer + ", " + r.machine.cpu +
                           ", " + r.started + ", " + std::to_string(runs) +
                           (runs == 1 ? " run" : " runs") + " per cell";
        if (r.interleaved)
            text += ", side " + r.interleaved->side;
        return text;
    };
    return {line("old", older), line("new", newer)};
}

namespace {

// The wide table's figures, each as old, new and ×, in its order.
struct WideColumn {
    const char* runFigure;
    const char* heading; // of its old value
    int decimals;
};
// Seven figures of three cells each follow four leading columns, giving 25 columns a row. Each
// name is looked up through ComparedCell::Figure, which throws for a name missing from
// JudgedFigureKinds; the order here need not follow that list.
constexpr WideColumn kWideColumns[] = {
    {"drawn_per_s", "drawn old", 1},           {"cpu_us_per_frame.program", "cpu µs old", 1},
    {"cpu_us_per_frame.x_server", "X µs old", 1}, {"interval_ms.p99", "p99 ms old", 3},
    {"screen.shown_per_s", "shown old", 1},    {"latency_ms.median", "lat old", 3},
    {"screen.latency_ms.median", "scr lat old", 3},
};

} // namespace

std::vector<std::string> ComparisonHeading() {
    // The verdict first: what a reader looks for before any figure.
    std::vector<std::string> heading = {"flagged", "update mode", "figure", "rate"};
    // Only the old column carries the figure's heading; its new value and ratio follow under "new"
    // and "×".
    for (const WideColumn& column : kWideColumns)
        heading.insert(heading.end(), {column.heading, "new", "×"});
    return heading;
}

std::vector<std::vector<std::string>> ComparisonRows(const Comparison& comparison) {
    std::vector<std::vector<std::string>> rows;
    for (const ComparedCell& c : comparison.cells) {
        // Cells go in the order of the heading: the flags first, then the figures in kWideColumns
        // order.
        std::vector<std::string> row = {Flags(c), c.updateMode, c.displayMode,
                                        std::to_string(c.rate)};
        for (const WideColumn& column : kWideColumns)
            AddFigure(row, c.Figure(column.runFigure), column.decimals);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The abbreviations follow the headings of kWideColumns, so a changed column needs its entry here
// changed too.
std::string WideGlossary() {
    return "drawn: frames the X server drew per second; cpu µs: the window's thread's CPU time "
           "per frame;\nX µs: the X server's CPU time per frame; p99 ms: 99th percentile of the "
           "intervals between\nticks; shown: distinct frames seen on the screen per second; lat: "
           "median ms from a\nframe's tick to its drawn copy; scr lat: the same to the screen; "
           "each the median of the\ncell's runs; ×: new / old; -: not measured, or no ratio to a "
           "figure of 0.";
}

// The gate words are joined with commas, as in "--gate=drawn,shown". The tests count quoted is the
// number of gated tests CompareReports corrected together.
std::string VerdictGlossary(const Comparison& comparison) {
    std::string gate;
    for (const std::string& word : comparison.settings.gate)
        gate += (gate.empty() ? "" : ",") + word;
    return "flagged: a gated figure (--gate=" + gate + ") past the threshold of " +
           Plain(comparison.settings.thresholdPercent) +
           " % the worse way and\nsignificant by the "
           "two-sided Mann–Whitney U test of the runs after Holm's correction\nover the " +
           std::to_string(comparison.tests) + " gated figures tested (p < " +
           Plain(comparison.level) +
           ", p given corrected); unknown: not decided, more runs needed.";
}

std::vector<std::string> ComparisonNotes(const Comparison& comparison,
                                         const std::string& glossary) {
    // The glossaries come first, then one note per noteworthy figure, the timing lines, incomplete
    // sides, cells found in one report only, and the summary last.
    std::vector<std::string> notes = {glossary + "\n" + VerdictGlossary(comparison)};
    const std::vector<JudgedFigureKind>& kinds = JudgedFigureKinds();
    size_t worse = 0, same = 0;
    for (const ComparedCell& c : comparison.cells)
        for (size_t k = 0; k < kinds.size(); ++k) {
            const ComparedFigure& f = c.figures[k];
            if (!f.judged)
                continue;
            const std::string where = CellName(c) + ": " + kinds[k].label + " ";
            // An ungated figure is noted only if its ratio moved past the threshold either way or
            // it was judged Worse: a ratio of 1.08 under a threshold of 5 is 8 % off and is noted.
            if (!f.gated) {
                const bool moved = f.ratio && std::fabs(*f.ratio - 1) * 100 >
                                                  comparison.settings.thresholdPercent;
                if (moved || f.outcome == TOutcome::Worse)
                    notes.push_back("not gated: " + where + RatioWithInterval(f) +
                                    (f.adjustedP ? " (" + PText(*f.adjustedP) + ")" : ""));
                continue;
            }
            worse += f.outcome == TOutcome::Worse;
            same += f.outcome == TOutcome::Same;
            if (f.outcome != TOutcome::Unknown)
                continue;
            std::string why = f.why;
            // An empty why means the test ran but did not decide; a runsNeeded of 0 means more
            // runs than kMostRunsToAsk would be needed.
            if (why.empty())
                why = f.runsNeeded == 0
                          ? "more than " + std::to_string(kMostRunsToAsk) +
                                " runs a side would be needed to decide"
                          : "about " + std::to_string(f.runsNeeded) +
                                " runs a side would let the test decide";
            // A figure with a p went through JudgeFamily, which set its adjustedP, so the note can
            // show the corrected p.
            notes.push_back("unknown: " + where + RatioWithInterval(f) +
                            (f.p ? " (" + PText(*f.adjustedP) + ")" : "") + ": " + why);
        }
    for (const std::string& line : comparison.timing)
        notes.push_back(line);
    for (const std::string& side : comparison.incomplete)
        notes.push_back("flagged: the " + side + " report is incomplete (its sweep was cut short)");
    for (const std::string& name : comparison.onlyInOld)
        notes.push_back("flagged: only in the old report: " + name);
    for (const std::string& name : comparison.onlyInNew)
        notes.push_back("only in the new report: " + name);
    // unknown comes from Comparison::Unknown, which counts the same gated, judged figures left
    // Unknown.
    const size_t unknown = comparison.Unknown();
    notes.push_back("gated figures: " + std::to_string(worse) + " worse, " +
                    std::to_string(unknown) + " unknown, " + std::to_string(same) + " same" +
                    (unknown > 0 && comparison.settings.strict ? " (--strict: unknown fails)" : ""));
    return notes;
}

// Example: "2 of 10 cells flagged; the old report incomplete, 1 only in the old report: the
// comparison fails". Each cause of Failed other than flagged cells is listed, and the verdict is
// appended only when Failed holds.
std::string FlaggedCount(const Comparison& comparison) {
    std::string line = std::to_string(comparison.Flagged()) + " of " +
                       std::to_string(comparison.cells.size()) + " cells flagged";
    std::vector<std::string> also;
    for (const std::string& side : comparison.incomplete)
        also.push_back("the " + side + " report incomplete");
    if (!comparison.onlyInOld.empty())
        also.push_back(std::to_string(comparison.onlyInOld.size()) + " only in the old report");
    if (comparison.settings.strict && comparison.Unknown() > 0)
        also.push_back(std::to_string(comparison.Unknown()) + " gated figures unknown (--strict)");
    for (size_t i = 0; i < also.size(); ++i)
        line += (i == 0 ? "; " : ", ") + also[i];
    return line + (comparison.Failed() ? ": the comparison fails" : "");
}
