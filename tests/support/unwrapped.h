#pragma once
// A terminal's text with the lines its writer broke to fit joined again, so that a test
// can look for a sentence wherever the break fell.
#include <string>

inline std::string Unwrapped(std::string text) {
    for (size_t at = text.find("\n  "); at != std::string::npos; at = text.find("\n  ", at))
        text.replace(at, 3, " ");
    return text;
}
