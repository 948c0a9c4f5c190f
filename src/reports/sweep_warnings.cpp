/*
 * Collects warning lines for a sweep: first one about the machine's load, then one for each cell
 * whose tick intervals had outliers, in the cells' order.
 */
#include "reports/sweep_warnings.h"

#include "reports/text_table.h"

namespace {
constexpr double kOutlierFactor = 10; // p99 over the median
}

std::vector<std::string> SweepWarnings(const SweepReport& r) {
    std::vector<std::string> warnings;
    const MachineInfo& m = r.machine;
    // This needs both load samples and a known core count. It warns only when the first end figure
    // exceeds the cores and is above the start's, so a machine that was busy throughout is not
    // flagged.
    if (m.loadStart && m.loadEnd && m.cores > 0 && (*m.loadEnd)[0] > m.cores &&
        (*m.loadEnd)[0] > (*m.loadStart)[0])
        warnings.push_back("the load average rose from " + Figure((*m.loadStart)[0], 2) +
                           " to " + Figure((*m.loadEnd)[0], 2) + ", past the " +
                           std::to_string(m.cores) +
                           " cores, while the sweep ran: other programs competed for the "
                           "processor, and the figures may show them");
    // A zero median is skipped. A median of 1 ms with a p99 of 12 ms warns, since 12 is more than
    // 10 × 1.
    for (const CellResult& c : r.cells)
        if (c.intervalMs && c.intervalMs->median > 0 &&
            c.intervalMs->p99 > kOutlierFactor * c.intervalMs->median)
            warnings.push_back(c.updateMode + ", " + c.displayMode + " at " +
                               std::to_string(c.rate) + "/s: the 99th percentile of the tick "
                               "intervals (" + Figure(c.intervalMs->p99, 3) +
                               " ms) is more than 10 times their median (" +
                               Figure(c.intervalMs->median, 3) + " ms): outliers, such as "
                               "another program taking the processor");
    return warnings;
}
