// The sweep's warnings without a display: a load that rose past the cores, and cells
// whose tick intervals had outliers.
#include "reports/sweep_warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sets only the core count and the first figure of the load average at the start and the end; the
// other two figures are zero.
SweepReport OnCores(int cores, double loadStart, double loadEnd) {
    SweepReport r;
    r.machine.cores = cores;
    r.machine.loadStart = LoadAverage{loadStart, 0, 0};
    r.machine.loadEnd = LoadAverage{loadEnd, 0, 0};
    return r;
}

// A warning needs the end load past the cores, not at them, and a rise from the start: 12 to 10 on
// 8 cores is past them but fell, so it gives none.
TEST(SweepWarnings, ALoadThatRosePastTheCores) {
    struct Case {
        int cores;
        double start, end;
        bool warned;
    } cases[] = {{8, 2, 9.5, true},    // rose past
                 {8, 2, 8, false},     // at the cores, not past
                 {8, 12, 10, false},   // fell while the sweep ran
                 {8, 2, 4, false}};
    for (const Case& c : cases) {
        const std::vector<std::string> w = SweepWarnings(OnCores(c.cores, c.start, c.end));
        EXPECT_EQ(w.size(), c.warned ? 1u : 0u) << c.start << " to " << c.end;
        if (c.warned) {
            EXPECT_NE(w[0].find("rose from 2.00 to 9.50, past the 8 cores"), std::string::npos)
                << w[0];
        }
    }
    // With the start load unknown, nothing is said even though 9.5 is past the 8 cores.
    SweepReport unknown = OnCores(8, 2, 9.5);
    unknown.machine.loadStart.reset();
    EXPECT_TRUE(SweepWarnings(unknown).empty());
}

TEST(SweepWarnings, ACellsP99PastTenTimesItsMedian) {
    SweepReport r = OnCores(8, 1, 1);
    CellResult even, outliers, exactly, none;
    even.updateMode = outliers.updateMode = exactly.updateMode = none.updateMode = "Client Forced";
    even.displayMode = outliers.displayMode = exactly.displayMode = "Unity";
    even.rate = 100;
    outliers.rate = 1000;
    exactly.rate = 500;
    // As the message below shows, the first figure is the median and the third the 99th
    // percentile: 12 over 10 is 1.2 times.
    even.intervalMs = Spread{10, 10.5, 12, 20};
    outliers.intervalMs = Spread{1, 1.1, 10.5, 30};
    exactly.intervalMs = Spread{2, 2, 20, 20}; // 10 times, not more
    // The cell none has no intervals set and gives no warning.
    r.cells = {even, outliers, exactly, none};
    const std::vector<std::string> w = SweepWarnings(r);
    ASSERT_EQ(w.size(), 1u);
    // rfind at 0 checks that the warning begins with this text, which names the cell by its modes
    // and rate.
    EXPECT_EQ(w[0].rfind("Client Forced, Unity at 1000/s: the 99th percentile of the tick "
                         "intervals (10.500 ms) is more than 10 times their median (1.000 ms)",
                         0),
              0u)
        << w[0];
}

} // namespace
