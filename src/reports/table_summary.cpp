/*
 * Builds the one line under a sweep's table from its cells. HighestRateKeptUp and
 * QuickestAtHighestRate pick the two findings, and ReportSummary styles them, naming a display
 * mode only when the cells use more than one.
 */
#include "reports/table_summary.h"

#include "reports/text_table.h"

#include <algorithm>

namespace {
constexpr const char* kNeverDraws = "No Refresh";

int HighestRate(const std::vector<CellResult>& cells) {
    int highest = 0;
    for (const CellResult& c : cells)
        highest = std::max(highest, c.rate);
    return highest;
}

// True for no cells; front() is read only inside the lambda, so it is never read on an empty
// vector.
bool OneFigure(const std::vector<CellResult>& cells) {
    return std::all_of(cells.begin(), cells.end(), [&](const CellResult& c) {
        return c.displayMode == cells.front().displayMode;
    });
}
} // namespace

bool Draws(const std::string& updateMode) {
    return updateMode != kNeverDraws;
}

bool KeptUp(const CellResult& cell) {
    // A cell without a drawn rate never kept up. At 1000/s a cell needs at least 950 frames drawn
    // per second.
    return cell.drawnPerS && *cell.drawnPerS >= kKeptUpShare * cell.rate;
}

std::optional<int> HighestRateKeptUp(const std::vector<CellResult>& cells) {
    std::optional<int> highest;
    for (const CellResult& c : cells) {
        // Rates at or below the best found so far are skipped. Lower rates need not have passed:
        // 1000/s counts if every drawing mode kept up there, even if one fell short at 500/s.
        if (!Draws(c.updateMode) || (highest && c.rate <= *highest))
            continue;
        const bool everyMode =
            std::all_of(cells.begin(), cells.end(), [&](const CellResult& other) {
                return other.rate != c.rate || !Draws(other.updateMode) || KeptUp(other);
            });
        if (everyMode)
            highest = c.rate;
    }
    return highest;
}

const CellResult* QuickestAtHighestRate(const std::vector<CellResult>& cells) {
    const int highestRate = HighestRate(cells);
    const CellResult* quickest = nullptr;
    // Cells without a latency are passed over, and on a tie the earlier cell stays.
    for (const CellResult& c : cells)
        if (c.rate == highestRate && c.latencyMedianMs &&
            (!quickest || *c.latencyMedianMs < *quickest->latencyMedianMs))
            quickest = &c;
    return quickest;
}

std::string ReportSummary(const SweepReport& report, TColour colour) {
    const std::vector<CellResult>& cells = report.cells;
    const bool anyDrawing = std::any_of(cells.begin(), cells.end(),
                                        [](const CellResult& c) { return Draws(c.updateMode); });
    std::string keptUp = "-";
    TStyle keptUpStyle = TStyle::Plain;
    // Gives "-" when no cell draws, and "none" styled as a fault when some mode draws but no rate
    // saw every drawing mode keep up.
    if (const std::optional<int> rate = HighestRateKeptUp(cells)) {
        keptUp = std::to_string(*rate) + "/s";
        keptUpStyle = TStyle::Bold;
    } else if (anyDrawing) {
        keptUp = "none";
        keptUpStyle = TStyle::Fault;
    }
    std::string line =
        "highest rate every mode kept up with: " + Styled(keptUp, keptUpStyle, colour);
    line += "; lowest latency";
    // With no cells the rate is left out, giving "lowest latency: -".
    if (!cells.empty())
        line += " at " + std::to_string(HighestRate(cells)) + "/s";
    line += ": ";
    if (const CellResult* quickest = QuickestAtHighestRate(cells)) {
        std::string name = quickest->updateMode;
        if (!OneFigure(cells))
            name += " with " + quickest->displayMode;
        line += Styled(name, TStyle::Bold, colour) + " (" + Figure(*quickest->latencyMedianMs, 3) +
                " ms)";
    } else {
        line += "-";
    }
    return line;
}
