// The rank test that tells a change from noise, and the summary of a set of runs.
#include "figures/mann_whitney.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<double> Scaled(std::vector<double> runs, double factor) {
    for (double& r : runs)
        r *= factor;
    return runs;
}

// Drawn frames per second of five runs of one cell, as this machine gives them.
const std::vector<double> kRuns = {981.2, 994.8, 987.5, 990.1, 984.3};
const std::vector<double> kSameAgain = {986.0, 992.7, 983.9, 989.4, 995.6};

TEST(RankTest, TellsAShiftFromNoise) {
    struct Case {
        const char* what;
        std::vector<double> older, newer;
        bool significant; // at 5 %
    } cases[] = {
        {"same distribution", kRuns, kSameAgain, false},
        {"shifted by 30 %", kRuns, Scaled(kSameAgain, 0.7), true},
        {"raised by 30 %", kRuns, Scaled(kSameAgain, 1.3), true},
        // A mean would move by 20 %; the ranks barely do.
        {"one outlier", kRuns, {986.0, 992.7, 983.9, 989.4, 1990.0}, false},
        {"shifted, one run each", {kRuns[0]}, {kRuns[0] * 0.7}, false},
        // Three runs a side can reach no p below 0.1: even a clean 30 % shift is not
        // significant at 5 %, and the result says why.
        {"shifted, three runs each",
         {981.2, 994.8, 987.5},
         Scaled({986.0, 992.7, 983.9}, 0.7),
         false},
        {"shifted, four runs each",
         {981.2, 994.8, 987.5, 990.1},
         Scaled({986.0, 992.7, 983.9, 989.4}, 0.7),
         true},
        {"all tied", {5, 5, 5}, {5, 5, 5, 5}, false},
    };
    for (const Case& c : cases) {
        const RankTestResult r = MannWhitney(c.older, c.newer);
        EXPECT_EQ(r.Significant(kDefaultSignificanceLevel), c.significant)
            << c.what << ": p = " << r.p;
        EXPECT_GE(r.p, r.minimumP - 1e-12) << c.what;
        EXPECT_EQ(r.method, TRankMethod::Exact) << c.what;
    }
}

TEST(RankTest, ExactProbabilitiesAsCountedByHand) {
    struct Case {
        const char* what;
        std::vector<double> a, b;
        double u, p, minimumP;
    } cases[] = {
        // 20 ways to split six ranks 3 + 3; the two extremes each happen once.
        {"3 against 3 apart", {1, 2, 3}, {4, 5, 6}, 0, 2.0 / 20, 2.0 / 20},
        {"5 against 5 apart", {6, 7, 8, 9, 10}, {1, 2, 3, 4, 5}, 25, 2.0 / 252, 2.0 / 252},
        // Ranks 1 3 | 2 4: sums of two of {1,2,3,4}: 3 4 5 5 6 7; 4 lies 1 from the mean 5.
        {"interleaved", {1, 3}, {2, 4}, 1, 4.0 / 6, 2.0 / 6},
        // Midranks 1.5 1.5 3 | 4: the sums of three are 6, 7, 8.5, 8.5 about a mean of 7.5.
        {"a tie", {1, 1, 2}, {3}, 0, 1.0 / 4, 1.0 / 4},
    };
    for (const Case& c : cases) {
        const RankTestResult r = MannWhitney(c.a, c.b, TRankMethod::Exact);
        EXPECT_DOUBLE_EQ(r.u, c.u) << c.what;
        EXPECT_NEAR(r.p, c.p, 1e-12) << c.what;
        EXPECT_NEAR(r.minimumP, c.minimumP, 1e-12) << c.what;
    }
}

TEST(RankTest, LargeSamplesUseTheNormalApproximationWhichAgreesWithTheCount) {
    std::vector<double> a, b, far;
    for (int i = 0; i < 20; ++i) {
        a.push_back(100 + (i * 7) % 20);
        b.push_back(103 + (i * 11) % 20); // overlaps a, 3 higher
        far.push_back(200 + i);
    }
    for (const auto* other : {&b, &far}) {
        const RankTestResult exact = MannWhitney(a, *other, TRankMethod::Exact);
        const RankTestResult normal = MannWhitney(a, *other, TRankMethod::Normal);
        EXPECT_EQ(exact.u, normal.u);
        EXPECT_NEAR(normal.p, exact.p, 0.01);
    }
    const std::vector<double> many(40, 1.0);
    std::vector<double> manyMore(40);
    for (size_t i = 0; i < manyMore.size(); ++i)
        manyMore[i] = 1.0 + double(i % 3);
    EXPECT_EQ(MannWhitney(many, manyMore).method, TRankMethod::Normal);
    EXPECT_TRUE(MannWhitney(many, manyMore).Significant(kDefaultSignificanceLevel));
    EXPECT_FALSE(MannWhitney(many, many).Significant(kDefaultSignificanceLevel));
    EXPECT_THROW(MannWhitney({}, many), std::invalid_argument);
}

// Against the textbook: z = (|U - na nb / 2| - 1/2) / sigma, sigma with the tie term.
TEST(RankTest, TheNormalApproximationAsTheTextbookGivesIt) {
    struct Case {
        const char* what;
        std::vector<double> a, b;
        double u, p;
    } cases[] = {
        // sigma = sqrt(25 / 12 * 11) = 4.787, z = 12 / 4.787 = 2.507 (without the 1/2: 0.0090).
        {"5 against 5 apart", {6, 7, 8, 9, 10}, {1, 2, 3, 4, 5}, 25, 0.012186},
        // Two ties, one across the sides: sigma = sqrt(25 / 12 * (11 - 12 / 90)) = 4.758,
        // z = 11.5 / 4.758 = 2.417 (without the 1/2: 0.0117).
        {"5 against 5, two tied", {1, 2, 3, 4, 5}, {5, 6, 7, 8, 8}, 0.5, 0.015651},
    };
    for (const Case& c : cases) {
        const RankTestResult r = MannWhitney(c.a, c.b, TRankMethod::Normal);
        EXPECT_DOUBLE_EQ(r.u, c.u) << c.what;
        EXPECT_NEAR(r.p, c.p, 5e-6) << c.what;
    }
}

TEST(RunSummary, MedianExtremesAndQuartiles) {
    struct Case {
        std::vector<double> runs;
        RunSummary expected;
    } cases[] = {
        {{7}, {7, 7, 7, 7, 7}},
        {{4, 1, 3, 2}, {2.5, 1, 4, 1.75, 3.25}},
        {{10, 50, 20, 40, 30}, {30, 10, 50, 20, 40}},
        {{1, 1, 1, 100}, {1, 1, 100, 1, 25.75}},
    };
    for (const Case& c : cases) {
        const RunSummary s = Summarize(c.runs);
        EXPECT_DOUBLE_EQ(s.median, c.expected.median);
        EXPECT_DOUBLE_EQ(s.min, c.expected.min);
        EXPECT_DOUBLE_EQ(s.max, c.expected.max);
        EXPECT_DOUBLE_EQ(s.lowerQuartile, c.expected.lowerQuartile);
        EXPECT_DOUBLE_EQ(s.upperQuartile, c.expected.upperQuartile);
        EXPECT_DOUBLE_EQ(s.Iqr(), c.expected.upperQuartile - c.expected.lowerQuartile);
    }
    EXPECT_THROW(Summarize({}), std::invalid_argument);
}

} // namespace
