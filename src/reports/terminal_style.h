#pragma once
// Colour for a person at a terminal, and none anywhere else: not into a file or a pipe,
// not when NO_COLOR is set (https://no-color.org), not on a terminal that says it is dumb.
// Styles are ANSI SGR sequences wrapped around the text they mark.
#include <cstdio>
#include <string>

enum class TColour { Off, On };

enum class TStyle {
    Plain,
    Bold,    // headings, the summary's findings
    Warning, // a figure to look at: late ticks
    Fault,   // a figure that fell short: frames not drawn
};

// noColor and term are the variables' values, nullptr when unset. An empty NO_COLOR counts
// as unset, as no-color.org has it.
TColour ColourFor(bool terminal, const char* noColor, const char* term);
// For what goes to stream, from the process's environment.
TColour ColourOf(FILE* stream);

std::string Styled(const std::string& text, TStyle style, TColour colour);
