#pragma once
// Text that came from outside the program (an X server's vendor string, a window
// manager's name, a file name on the command line) made fit to show: valid UTF-8, each
// byte that is not part of a well-formed character replaced by U+FFFD, and, for people,
// control characters spelled out, so that a name cannot retitle or clear a terminal or
// split a table's row.
#include <string>
#include <string_view>

// The text, its ill-formed bytes each replaced by U+FFFD.
std::string ValidUtf8(std::string_view text);
// The text with its line breaks made blanks: lines a writer wrapped for a terminal, run
// together where the page does its own wrapping.
std::string OneLine(std::string_view text);
// ValidUtf8, with each control character (C0, DEL, C1) written as an escape: \n, \r, \t,
// \e, \a, else \xHH (C1: \u0085).
std::string Printable(std::string_view text);
