#pragma once
// What the pages for people (Markdown, HTML) show of a sweep: the facts above the table
// (when, what ran on what, with which settings) and the table's columns, each with what
// it means, so that a glossary can be made from the same list the table is.
#include "sweep/results.h"

#include <string>
#include <vector>

struct ReportFact {
    std::string name, value;
};
std::vector<ReportFact> ReportFacts(const SweepReport& report);

enum class TAlign { Left, Right };

struct ReportColumn {
    const char* heading;
    const char* meaning;
    TAlign align;
    std::string (*value)(const CellResult& cell); // "-" where nothing was measured
};
const std::vector<ReportColumn>& ReportColumns();
