#pragma once
// One line of a CSV file: fields joined by commas, a field that holds a comma, a quote or a
// line break enclosed in quotes with its quotes doubled (RFC 4180), so that a name from the
// window's lists or a report cannot shift the columns. Lines end in "\n".
#include <string>
#include <vector>

std::string CsvRow(const std::vector<std::string>& fields);
