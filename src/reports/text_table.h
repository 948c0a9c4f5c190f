#pragma once
// Rows of text cells laid out in aligned columns: the first column left-aligned, the
// others right-aligned, two blanks apart, a rule under the heading. With colour, the
// heading is bold and a cell may carry a style; widths count only the text.
#include "reports/terminal_style.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The width a terminal's tables and lines are kept within unless asked for more.
inline constexpr size_t kTerminalColumns = 120;

class TextTable {
public:
    explicit TextTable(std::vector<std::string> heading) { m_rows.push_back(std::move(heading)); }
    // styles: one per cell, or none for a plain row.
    void Add(std::vector<std::string> row, std::vector<TStyle> styles = {}) {
        m_rows.push_back(std::move(row));
        m_styles.resize(m_rows.size());
        m_styles.back() = std::move(styles);
    }
    std::string Render(TColour colour = TColour::Off) const;

private:
    std::vector<std::vector<std::string>> m_rows;
    std::vector<std::vector<TStyle>> m_styles; // by row, the heading's empty
};

// Columns are counted in characters, not bytes: "µ" is two bytes and one column.
size_t TextWidth(const std::string& text);

// A figure with the given decimals, or "-" when there is none.
std::string Figure(double value, int decimals);
// A figure with the given decimals; one measured above zero but too small for them reads
// "<0.1", not a measured 0.0, and a true zero stays 0.0.
std::string Shown(double value, int decimals);
// Shown, or "-" when it was not measured.
std::string OrDash(const std::optional<double>& value, int decimals);

// Each line of the text broken at blanks to fit the width, its continuations indented by
// two blanks; a word longer than the width stands alone on its line.
std::string Wrapped(const std::string& text, size_t width);
