#pragma once
// What a reader of a sweep should be warned of, as a benchmarking tool warns of outliers:
// a machine whose load rose past its cores while it was measured, and cells whose tick
// intervals had outliers (a 99th percentile more than 10 times the median). Each a line
// of its own, for standard error and the report.
#include "figures/results.h"

#include <string>
#include <vector>

std::vector<std::string> SweepWarnings(const SweepReport& report);
