#pragma once
// Rows of text cells laid out in aligned columns: the first column left-aligned, the
// others right-aligned, two blanks apart, a rule under the heading.
#include <optional>
#include <string>
#include <vector>

class TextTable {
public:
    explicit TextTable(std::vector<std::string> heading) { m_rows.push_back(std::move(heading)); }
    void Add(std::vector<std::string> row) { m_rows.push_back(std::move(row)); }
    std::string Render() const;

private:
    std::vector<std::vector<std::string>> m_rows;
};

// A figure with the given decimals, or "-" when there is none.
std::string Figure(double value, int decimals);
// A figure with the given decimals, or "-" when it was not measured.
std::string OrDash(const std::optional<double>& value, int decimals);
