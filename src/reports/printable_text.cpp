/*
 * Turns bytes from outside the program into valid UTF-8 that is fit to show. EachCharacter walks
 * the text, asks CharacterLength whether a well-formed character starts at each position, writes
 * U+FFFD for a stray byte and hands each good character to a callback. ValidUtf8's callback copies
 * the character unchanged. Printable's callback decodes one- and two-byte characters with
 * CodePoint and writes Escaped's spelling wherever Control holds. OneLine works on raw bytes
 * without checking the encoding.
 */
#include "reports/printable_text.h"

#include <cstdint>
#include <cstdio>

namespace {

const char* const kReplacement = "\xEF\xBF\xBD"; // U+FFFD
constexpr char32_t kEscape = 0x1B, kBell = 0x07, kDelete = 0x7F;
constexpr char32_t kFirstC1 = 0x80, kLastC1 = 0x9F;

// The length of the well-formed character at text[at], or 0 when it is not one. The second
// byte's range rules out overlong forms, surrogates and code points past U+10FFFF.
size_t CharacterLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0 the second byte must be A0 to BF, which refuses overlong forms: E0 80 80 would
        // spell U+0000 in three bytes and returns 0. After ED it must be 80 to 9F, which keeps out
        // the surrogates U+D800 to U+DFFF.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After F0 the second byte starts at 90, which refuses four-byte forms of code points
        // below U+10000. After F4 it stops at 8F, so the highest character is U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    // The length is checked against the text before any later byte is read. A character cut short
    // at the end returns 0, and its bytes then become U+FFFD one by one.
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
    return length;
}

char32_t CodePoint(std::string_view character) {
    const auto byte = [&](size_t i) { return char32_t(static_cast<unsigned char>(character[i])); };
    switch (character.size()) {
    case 1:
        return byte(0);
    case 2:
        // Only C0 controls and C1 controls need decoding here. For example, C2 85 gives (0x02 <<
        // 6) | 0x05 = 0x85 (NEL), which is a C1 control.
        return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    default:
        return 0x800; // longer characters are never control characters
    }
}

std::string Escaped(char32_t c) {
    switch (c) {
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    case kEscape:
        return "\\e";
    case kBell:
        return "\\a";
    default:
        break;
    }
    char text[16];
    std::snprintf(text, sizeof text, c < kFirstC1 ? "\\x%02X" : "\\u%04X", unsigned(c));
    return text;
}

bool Control(char32_t c) {
    return c < 0x20 || c == kDelete || (c >= kFirstC1 && c <= kLastC1);
}

// Each well-formed character as it stands or as show makes it, each stray byte U+FFFD.
template <typename Show> std::string EachCharacter(std::string_view text, Show show) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t length = CharacterLength(text, at);
        if (length == 0) {
            out += kReplacement;
            // Only one byte is skipped, so the next byte may still start a character. For example,
            // E2 41 gives U+FFFD and then "A".
            ++at;
            continue;
        }
        show(out, text.substr(at, length));
        at += length;
    }
    return out;
}

} // namespace

std::string ValidUtf8(std::string_view text) {
    return EachCharacter(text, [](std::string& out, std::string_view c) { out += c; });
}

std::string OneLine(std::string_view text) {
    std::string out(text);
    // Working byte by byte is enough here, because the bytes of a multi-byte UTF-8 character are
    // all 0x80 or above and never equal \n or \r.
    for (char& c : out)
        if (c == '\n' || c == '\r')
            c = ' ';
    return out;
}

std::string Printable(std::string_view text) {
    return EachCharacter(text, [](std::string& out, std::string_view c) {
        const char32_t point = CodePoint(c);
        if (Control(point))
            out += Escaped(point);
        else
            out += c;
    });
}
