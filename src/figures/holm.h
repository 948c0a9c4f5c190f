#pragma once
// Many rank tests made at once: the chance that one of them finds a change in noise grows
// with their number, so each p is corrected by Holm's step-down method (Holm 1979), which
// holds the chance of any false finding at the level without assuming the tests
// independent. Pure arithmetic.
#include <cstddef>
#include <span>
#include <vector>

// The adjusted p of each test, in the order given: the smallest p times the number of
// tests, the next times one fewer, and so on, each at least the one before it and at most
// 1. A test is significant at a level when its adjusted p lies below it.
std::vector<double> HolmAdjusted(std::span<const double> p);

// The smallest two-sided p the rank test can give with these many runs on each side and
// no ties: both sides wholly apart, 2 / C(a + b, a).
double SmallestRankTestP(size_t runsA, size_t runsB);
// The fewest runs a side with which a change could ever be significant at the level among
// so many tests; above kMostRunsToAsk, 0.
inline constexpr size_t kMostRunsToAsk = 100;
size_t FewestRunsThatCanDecide(size_t tests, double level);
