/*
 * Places axis ticks at round steps of 1, 2 or 5 × 10^k, or at whole decades; kSlack keeps float
 * error from adding an extra tick.
 */
#include "reports/axis_ticks.h"

#include <algorithm>
#include <cmath>

namespace {
// Steps nearer than this to a tick count as on it: 0.1 × 3 is 0.30000000000000004.
constexpr double kSlack = 1e-9;
} // namespace

// Example: 0 to 7, about 5: rough 1.4, decade 1, step 2 (1 is too small), ticks 0, 2, 4, 6, 8. An
// empty range 5 to 5 becomes 5 to 10.
std::vector<double> RoundTicks(double low, double high, int about) {
    if (!(high > low))
        high = low + std::max(1.0, std::fabs(low));
    const double rough = (high - low) / std::max(about, 1);
    const double decade = std::pow(10, std::floor(std::log10(rough)));
    double step = 10 * decade;
    for (const double factor : {1.0, 2.0, 5.0})
        if (factor * decade >= rough * (1 - kSlack)) {
            step = factor * decade;
            break;
        }
    const double first = std::floor(low / step + kSlack), last = std::ceil(high / step - kSlack);
    std::vector<double> ticks;
    for (double k = first; k <= last; ++k)
        ticks.push_back(k * step);
    return ticks;
}

std::vector<double> DecadeTicks(double low, double high) {
    low = std::max(low, 1e-9);
    high = std::max(high, low);
    std::vector<double> ticks;
    for (int k = int(std::floor(std::log10(low) + kSlack)); k <= int(std::ceil(std::log10(high) - kSlack));
         ++k)
        ticks.push_back(std::pow(10, k));
    // A range within one decade, as 10 to 10, still gets two ticks: 10 and 100.
    if (ticks.size() == 1)
        ticks.push_back(ticks.front() * 10);
    return ticks;
}
