// The verdict on a figure: Holm's correction of many tests, the interval of a shift, and
// worse / same / unknown on runs made up to show each. No display.
#include "reports/compare.h"
#include "figures/figure_verdict.h"
#include "figures/holm.h"
#include "figures/mann_whitney.h"
#include "figures/shift_interval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(Holm, AdjustsEachPAsWorkedOutByHand) {
    struct Case {
        const char* what;
        std::vector<double> p, adjusted;
    } cases[] = {
        // Sorted 0.005 0.01 0.03 0.04 times 4 3 2 1: 0.02 0.03 0.06 0.04, the last raised to
        // the 0.06 before it.
        {"four tests", {0.01, 0.04, 0.03, 0.005}, {0.03, 0.06, 0.06, 0.02}},
        {"two", {0.5, 0.2}, {0.5, 0.4}},
        // 0.3 × 3 = 0.9; 0.6 × 2 = 1.2 is held at 1, and so is 0.9 after it.
        {"capped at one", {0.6, 0.9, 0.3}, {1, 1, 0.9}},
        {"tied", {0.01, 0.01}, {0.02, 0.02}},
        {"one test is its own", {0.04}, {0.04}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<double> adjusted = HolmAdjusted(c.p);
        ASSERT_EQ(adjusted.size(), c.adjusted.size()) << c.what;
        for (size_t i = 0; i < adjusted.size(); ++i)
            EXPECT_NEAR(adjusted[i], c.adjusted[i], 1e-12) << c.what << " [" << i << "]";
    }
}

TEST(Holm, TheFewestRunsThatCanDecideGrowWithTheTests) {
    EXPECT_NEAR(SmallestRankTestP(3, 3), 2.0 / 20, 1e-12);
    EXPECT_NEAR(SmallestRankTestP(5, 5), 2.0 / 252, 1e-12);
    EXPECT_NEAR(SmallestRankTestP(10, 10), 2.0 / 184756, 1e-15);
    EXPECT_EQ(SmallestRankTestP(1, 1), 1);
    struct Case {
        size_t tests, runs;
    } cases[] = {
        {1, 4},  // 2/70 = 0.029
        {2, 5},  // 0.057 with 4 a side; 2 × 2/252 = 0.016
        {24, 7}, // 24 × 2/924 = 0.052; 24 × 2/3432 = 0.014
        {0, 4},  // no test is taken as one
    };
    for (const Case& c : cases)
        EXPECT_EQ(FewestRunsThatCanDecide(c.tests, 0.05), c.runs) << c.tests << " tests";
}

TEST(ShiftInterval, BoundedByTheDifferencesTheRankTestSets) {
    // 25 differences 6..14 about a shift of 10; with 5 runs a side P(U <= 2) = 4/252 is the
    // last tail within 2.5 %, so the bounds are the 3rd difference from each end: 7 and 13.
    const ShiftInterval s = ShiftBetween(std::vector<double>{1, 2, 3, 4, 5},
                                         std::vector<double>{11, 12, 13, 14, 15}, 0.95);
    EXPECT_DOUBLE_EQ(s.shift, 10);
    ASSERT_TRUE(s.lower && s.upper);
    EXPECT_DOUBLE_EQ(*s.lower, 7);
    EXPECT_DOUBLE_EQ(*s.upper, 13);
    // Three a side: even the farthest split has p 0.05 each way, above 2.5 %.
    const ShiftInterval few =
        ShiftBetween(std::vector<double>{1, 2, 3}, std::vector<double>{4, 5, 6}, 0.95);
    EXPECT_FALSE(few.lower);
    EXPECT_FALSE(few.upper);
    // Past the exact count the normal approximation still brackets the shift.
    std::vector<double> a, b;
    for (int i = 0; i < 40; ++i) {
        a.push_back(100 + (i * 7) % 13);
        b.push_back(104 + (i * 5) % 13);
    }
    const ShiftInterval large = ShiftBetween(a, b, 0.95);
    ASSERT_TRUE(large.lower && large.upper);
    EXPECT_LT(*large.lower, large.shift);
    EXPECT_GT(*large.upper, large.shift);
    EXPECT_LT(*large.lower, 4);
    EXPECT_GT(*large.upper, 4);
}

// Drawn frames per second as noisy runs give them: a 1 % wobble that repeats no pattern.
std::vector<double> Noisy(size_t runs, double level, double phase) {
    std::vector<double> values;
    for (size_t k = 0; k < runs; ++k)
        values.push_back(level * (1 + 0.01 * std::sin(double(k) * 2.39996 + phase)));
    return values;
}

std::vector<double> Scaled(std::vector<double> runs, double factor) {
    for (double& r : runs)
        r *= factor;
    return runs;
}

// One figure among the 24 gated figures of four cells, tested as compare tests it.
FigureVerdict Judged(const std::vector<double>& older, const std::vector<double>& newer) {
    constexpr size_t kTests = 24;
    const double p = MannWhitney(older, newer).p;
    const double adjusted = std::min(1.0, p * kTests); // the smallest p of the family
    return JudgeFigure(older, newer, TWorse::Lower, 0.05, {p, adjusted, kTests, 0.05});
}

TEST(Verdict, AClearShiftIsWorse) {
    const FigureVerdict v = Judged(Noisy(10, 1000, 0), Scaled(Noisy(10, 1000, 1), 0.9));
    EXPECT_EQ(v.outcome, TOutcome::Worse);
    ASSERT_TRUE(v.ratio && v.lowerRatio && v.upperRatio);
    EXPECT_NEAR(*v.ratio, 0.9, 0.02);
    EXPECT_LT(*v.upperRatio, 0.95); // the whole interval past the threshold
}

TEST(Verdict, PureNoiseOverManyRunsIsTheSame) {
    const FigureVerdict v = Judged(Noisy(20, 1000, 0), Noisy(20, 1000, 1));
    EXPECT_EQ(v.outcome, TOutcome::Same);
    ASSERT_TRUE(v.lowerRatio);
    EXPECT_GE(*v.lowerRatio, 0.95);
}

TEST(Verdict, PureNoiseOverFewRunsIsUnknownAndSaysHowManyWouldDo) {
    const std::vector<double> older = Noisy(3, 1000, 0), newer = Noisy(3, 1000, 1);
    const FigureVerdict v = Judged(older, newer);
    EXPECT_EQ(v.outcome, TOutcome::Unknown);
    // Three a side bound no interval; a noise of 1 % against a threshold of 5 % needs the
    // fewest runs that do, four, to show the change inside it.
    EXPECT_EQ(v.runsNeeded, kFewestRunsForAnInterval);
    // As many runs as it asks for, of the same noise, decide it.
    const FigureVerdict more = Judged(Noisy(v.runsNeeded, 1000, 0), Noisy(v.runsNeeded, 1000, 1));
    EXPECT_EQ(more.outcome, TOutcome::Same) << v.runsNeeded << " runs";
}

TEST(Verdict, ASmallShiftThatTheTestFindsIsNotWorse) {
    // 2 % down in every run: significant, but inside the threshold of 5 %.
    const FigureVerdict v = Judged(Noisy(10, 1000, 0), Scaled(Noisy(10, 1000, 0), 0.98));
    EXPECT_EQ(v.outcome, TOutcome::Same);
}

TEST(Verdict, RunsAllAlikeAreTheSameHoweverFew) {
    const std::vector<double> none = {0};
    EXPECT_EQ(Judged(none, none).outcome, TOutcome::Same);
    const std::vector<double> one = {999}, fewer = {950};
    EXPECT_EQ(Judged(one, fewer).outcome, TOutcome::Unknown);
}

TEST(Verdict, TooFewRunsForTheCorrectedTestsDrawAWarning) {
    const auto warning = TooFewRunsWarning(5, 24, 0.05);
    ASSERT_TRUE(warning);
    EXPECT_NE(warning->find("with 5 runs a side no change can be significant among the 24"),
              std::string::npos)
        << *warning;
    EXPECT_NE(warning->find("7 runs a side can decide"), std::string::npos) << *warning;
    EXPECT_FALSE(TooFewRunsWarning(7, 24, 0.05));
    EXPECT_FALSE(TooFewRunsWarning(3, 0, 0.05)); // nothing to test
    // Four cells: drawn, shown and four latency figures each are gated by default.
    EXPECT_EQ(TestsOfCells(4, DefaultGate()), 24u);
    EXPECT_EQ(TestsOfCells(4, {"drawn"}), 4u);
}

} // namespace
