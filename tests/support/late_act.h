#pragma once
// A test that acts in a cell of the sweep it saw start must act before that cell's stretch
// has ended, and how soon it acts depends on how busy the machine is. A sweep that
// measured the cell to its end took the act late: the case is run again with cells four
// times as long, up to cells of kLongestCellS, and judged by the last run. A sweep that
// ignores the act still fails, with the longest cells.
#include <sstream>
#include <string>

inline constexpr double kLongestCellS = 40;

// Runs attempt(seconds) with cells of seconds, and again with longer ones while late(outcome).
template <class Attempt, class Late>
auto UntilTheActLandsInItsCell(double seconds, Attempt attempt, Late late) {
    auto outcome = attempt(seconds);
    while (late(outcome) && (seconds *= 4) <= kLongestCellS)
        outcome = attempt(seconds);
    return outcome;
}

inline std::string SecondsOption(double seconds) {
    std::ostringstream text;
    text << "--seconds=" << seconds;
    return text.str();
}
