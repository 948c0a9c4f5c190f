/*
 * Decides whether output gets ANSI colour and wraps text in the matching escape codes. ColourOf
 * reads the stream and environment, and Styled applies the result.
 */
#include "reports/terminal_style.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

TColour ColourFor(bool terminal, const char* noColor, const char* term) {
    const bool refused = noColor && *noColor;
    // An unset TERM does not block colour; only the exact value "dumb" does.
    const bool dumb = term && std::strcmp(term, "dumb") == 0;
    return terminal && !refused && !dumb ? TColour::On : TColour::Off;
}

TColour ColourOf(FILE* stream) {
    return ColourFor(isatty(fileno(stream)) == 1, std::getenv("NO_COLOR"), std::getenv("TERM"));
}

std::string Styled(const std::string& text, TStyle style, TColour colour) {
    // Empty text gets no codes and stays empty.
    if (colour == TColour::Off || style == TStyle::Plain || text.empty())
        return text;
    constexpr const char* kReset = "\x1b[0m";
    // Any style other than Bold or Warning, Fault included, is bold red.
    const char* start = style == TStyle::Bold      ? "\x1b[1m"
                        : style == TStyle::Warning ? "\x1b[33m"
                                                   : "\x1b[1;31m";
    return start + text + kReset;
}
