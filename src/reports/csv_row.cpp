/*
 * Builds one CSV line, quoting only the fields that need quotes.
 */
#include "reports/csv_row.h"

namespace {

std::string Quoted(const std::string& field) {
    // A field with no comma, quote, CR or LF is written bare. Otherwise it is enclosed in quotes
    // and each quote is doubled: a"b becomes "a""b".
    if (field.find_first_of(",\"\r\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (const char c : field)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

} // namespace

std::string CsvRow(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i)
        line += (i == 0 ? "" : ",") + Quoted(fields[i]);
    return line + "\n";
}
