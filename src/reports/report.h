#pragma once
// A sweep's report in its three forms: JSON (schema "tamrix-sweep/2", the keys scripts
// rely on; "/1" is still read), CSV (one row per cell) and an aligned table for people.
// ReadReport takes back what WriteJson wrote and raises ReportError naming what is wrong
// with a file.
#include "figures/results.h"
#include "reports/terminal_style.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

class ReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string ReportJson(const SweepReport& report);
std::string ReportCsv(const SweepReport& report);
// The table for a terminal: the columns named as ColumnsNamed takes them. None: the
// default ones, of which those last that would take it past kTerminalColumns (long marks,
// the runs' spread) are left out, as a line under it says. With colour, the heading is
// bold and figures that fell short are marked.
std::string ReportTable(const SweepReport& report, TColour colour = TColour::Off,
                        const std::vector<std::string>& columns = {});
// The one-line caption of the report's pictures: the X server, the start and, for a run
// cut short, "incomplete".
std::string ReportCaption(const SweepReport& report);

// A full grid's report is about 100 KiB, and some 1.7 KiB more per cell for each further
// run (--runs=100 of the default grid: 4.3 MiB): a file far larger, or nested deeper than
// a report is, is refused before it is read.
constexpr size_t kLargestReportBytes = size_t(32) << 20;
constexpr int kDeepestNesting = 8;

// Reads a report file; path is named in the messages, with the place and the fault.
SweepReport ReadReport(const std::string& path);
