#pragma once
// The sweep as one self-contained HTML page to attach to a bug report: the facts (when,
// the machine, the settings), the plot inline as SVG, the table of cells and a glossary of
// its columns. Nothing on the page asks for anything from outside: no script, no font, no
// link; its content security policy forbids any request the page might still make.
#include "figures/results.h"

#include <string>

// The page's head up to the opening of its body, with that content security policy.
std::string HtmlPageStart(const std::string& title);
// Text from outside made fit for the page: printable, on one line, markup as entities.
std::string HtmlEscaped(const std::string& text);
// The plot without its XML declaration, which has no place inside an HTML page.
std::string InlineSvg(const std::string& svg);

// plotSvg is an SVG document (as the plot draws it), placed in the page as it is; the
// report's text is escaped.
std::string ReportHtml(const SweepReport& report, const std::string& plotSvg);
