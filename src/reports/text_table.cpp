/*
 * Lays out TextTable rows, formats figures and wraps prose for the terminal. Widths everywhere
 * come from TextWidth, so a multibyte character counts as one column, and escape codes are added
 * only after padding.
 */
#include "reports/text_table.h"

#include "reports/printable_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

size_t TextWidth(const std::string& text) {
    size_t width = 0;
    for (unsigned char c : text)
        width += (c & 0xC0) != 0x80;
    return width;
}

std::string TextTable::Render(TColour colour) const {
    std::vector<std::vector<std::string>> rows = m_rows;
    for (auto& row : rows)
        for (std::string& cell : row)
            cell = Printable(cell); // a newline or an escape sequence would break the layout
    std::vector<size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length; each column is as wide as its widest cell in any row.
        widths.resize(std::max(widths.size(), row.size()));
        for (size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], TextWidth(row[i]));
    }
    std::string out;
    for (size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        const std::vector<TStyle> none;
        const auto& styles = r < m_styles.size() ? m_styles[r] : none;
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            // Padding is computed from the plain text and added outside the styled text, so escape
            // codes do not shift the columns.
            const std::string pad(widths[i] - TextWidth(row[i]), ' ');
            const TStyle style = r == 0              ? TStyle::Bold
                                 : i < styles.size() ? styles[i]
                                                     : TStyle::Plain;
            const std::string text = Styled(row[i], style, colour);
            if (i > 0)
                line += "  ";
            line += i == 0 ? text + pad : pad + text;
        }
        // Drops the blanks that padding leaves when a row ends in a short left-aligned cell.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line + "\n";
        if (r == 0) {
            size_t total = 0;
            for (size_t w : widths)
                total += w;
            // The rule spans the columns and their two-blank gaps: widths 5 and 3 give 10 dashes.
            out += std::string(total + 2 * (widths.size() - 1), '-') + "\n";
        }
    }
    return out;
}

std::string Figure(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Shown(double value, int decimals) {
    const double step = std::pow(10.0, -decimals);
    // Only a positive value that would round to zero is marked: with 1 decimal, 0.03 reads "<0.1".
    // Negative values print as they are.
    if (value > 0 && value < step / 2)
        return "<" + Figure(step, decimals);
    return Figure(value, decimals);
}

std::string OrDash(const std::optional<double>& value, int decimals) {
    return value ? Shown(*value, decimals) : "-";
}

std::string Wrapped(const std::string& text, size_t width) {
    const std::string indent = "  ";
    std::string out;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line;
        size_t lineWidth = 0;
        bool fresh = true; // no word yet on this line of the output
        for (size_t at = start; at < end;) {
            size_t wordEnd = std::min(text.find(' ', at), end);
            const std::string word = text.substr(at, wordEnd - at);
            at = wordEnd + 1;
            // Runs of blanks give empty words, which are skipped, so a run collapses to one blank.
            if (word.empty())
                continue;
            const size_t wordWidth = TextWidth(word);
            // The first word on a line is never moved, so a word wider than the limit stands
            // alone. At width 10, "alpha beta gamma" becomes "alpha beta" and then "  gamma".
            if (!fresh && lineWidth + 1 + wordWidth > width) {
                out += line + "\n";
                line = indent;
                lineWidth = indent.size();
                fresh = true;
            }
            if (!fresh) {
                line += ' ';
                ++lineWidth;
            }
            line += word;
            lineWidth += wordWidth;
            fresh = false;
        }
        out += line;
        if (end == text.size())
            return out;
        out += '\n';
        start = end + 1;
    }
}
