#pragma once
// Where a plot's axis puts its ticks: at round values (1, 2 or 5 × 10^k apart) that span
// the data, or at whole decades for a logarithmic axis. No drawing.
#include <vector>

// About `about` steps from at or below low to at or above high; a single value gets room.
std::vector<double> RoundTicks(double low, double high, int about = 5);
// Every power of ten from the one at or below low to the one at or above high.
std::vector<double> DecadeTicks(double low, double high);
