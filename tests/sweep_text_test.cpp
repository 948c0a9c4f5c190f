// Strings that come from outside (the X server, the window manager, the command line, a
// report file) in every form the sweep writes: the JSON is written whatever bytes they
// hold, and what people read (the tables of a sweep, compare and servers, the Markdown,
// the HTML) shows their control characters escaped. No display.
#include "reports/compare.h"
#include "reports/compare_markdown.h"
#include "reports/compare_text.h"
#include "reports/html_report.h"
#include "reports/markdown_report.h"
#include "reports/printable_text.h"
#include "reports/report.h"
#include "reports/servers.h"
#include "support/sample_report.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string kReplacement = "\xEF\xBF\xBD";
// An X server's vendor string that would retitle the terminal and clear it.
const std::string kHostileServer = "Evil\x1B]0;owned\x07\x1B[2J Server";
const std::string kHostileMode = "No\nRefresh";

TEST(PrintableText, IllFormedBytesBecomeTheReplacementCharacter) {
    const struct {
        const char* what;
        std::string text, valid;
    } cases[] = {
        {"ASCII", "Xvfb", "Xvfb"},
        {"well-formed UTF-8", "Fen\xC3\xAAtre \xE2\x82\xAC \xF0\x9F\x96\xA5", "Fen\xC3\xAAtre \xE2\x82\xAC \xF0\x9F\x96\xA5"},
        {"Latin-1", "r\xE9sultat", "r" + kReplacement + "sultat"},
        {"cut inside a character", "\xD0\xBA\xD0", "\xD0\xBA" + kReplacement},
        {"overlong", "\xC0\xAF", kReplacement + kReplacement},
        {"a surrogate", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
        {"past U+10FFFF", "\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValidUtf8(c.text), c.valid) << c.what;
}

TEST(PrintableText, ControlCharactersAreSpelledOut) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"plain µs", "plain µs"},
        {kHostileServer, "Evil\\e]0;owned\\a\\e[2J Server"},
        {kHostileMode, "No\\nRefresh"},
        {"tab\tcr\rdel\x7F nul" + std::string(1, '\0'), "tab\\tcr\\rdel\\x7F nul\\x00"},
        {"C1 \xC2\x9B" "2J", "C1 \\u009B2J"},
        {"bad \xFF", "bad " + kReplacement},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Printable(c.text), c.shown);
}

// Whether text holds a control character other than the line ends it is made of.
bool HasControl(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\n') || u == 0x7F;
    });
}

size_t Lines(const std::string& text) {
    return size_t(std::count(text.begin(), text.end(), '\n'));
}

SweepReport WithCells(SweepReport r) {
    CellResult cell;
    cell.updateMode = "Client Forced";
    cell.displayMode = "Unity";
    cell.rate = 100;
    cell.seconds = 1;
    cell.drawnPerS = 99;
    r.cells = {cell, cell};
    r.cells[1].updateMode = "No Refresh";
    return r;
}

SweepReport Hostile() {
    SweepReport r = WithCells(ReportOfSomeMachine());
    r.machine.xServer = kHostileServer;
    r.machine.windowManager = "Fen\xEAtre"; // WM_NAME in Latin-1, passed on as it came
    r.commandLine = {"tamrix-sweep", "--json=r\xE9sultat.json"};
    r.cells[1].updateMode = kHostileMode;
    return r;
}

TEST(ReportText, TheJsonIsWrittenWhateverBytesItsStringsHold) {
    std::string json;
    ASSERT_NO_THROW(json = ReportJson(Hostile()));
    const nlohmann::json back = nlohmann::json::parse(json); // strict UTF-8
    EXPECT_EQ(back["command_line"][1], "--json=r" + kReplacement + "sultat.json");
    EXPECT_EQ(back["machine"]["window_manager"], "Fen" + kReplacement + "tre");
    EXPECT_EQ(back["machine"]["x_server"], kHostileServer); // control characters are JSON's to escape
    EXPECT_EQ(back["cells"][1]["update_mode"], kHostileMode);
}

// The sweep's own pages, and compare and servers reading the report back: the same number
// of lines as for a report of plain names, and no control character among them.
TEST(ReportText, WhatPeopleReadShowsControlCharactersEscaped) {
    const TempFolder folder;
    const auto readBack = [&](const SweepReport& r, const std::string& name) {
        std::ofstream(folder / name) << ReportJson(r);
        return ReadReport(folder / name);
    };
    SweepReport plain = WithCells(ReportOfSomeMachine());
    plain.machine.xServer = "Some Server";
    const SweepReport hostile = Hostile();
    const SweepReport plainBack = readBack(plain, "plain.json");
    const SweepReport hostileBack = readBack(hostile, "hostile.json");
    EXPECT_EQ(hostileBack.machine.xServer, "Evil\\e]0;owned\\a\\e[2J Server");
    EXPECT_EQ(hostileBack.cells[1].updateMode, "No\\nRefresh");

    using Write = std::string (*)(const SweepReport& older, const SweepReport& newer);
    const struct {
        const char* what;
        Write write;
    } writers[] = {
        {"the sweep's table",
         [](const SweepReport&, const SweepReport& r) { return ReportTable(r); }},
        {"the sweep's Markdown",
         [](const SweepReport&, const SweepReport& r) { return ReportMarkdown(r); }},
        {"the sweep's HTML",
         [](const SweepReport&, const SweepReport& r) { return ReportHtml(r, ""); }},
        {"compare's table",
         [](const SweepReport& o, const SweepReport& n) {
             return ComparisonTable(CompareReports(o, n), o, n);
         }},
        {"compare's wide table",
         [](const SweepReport& o, const SweepReport& n) {
             return ComparisonTable(CompareReports(o, n), o, n, TCompareWidth::Wide);
         }},
        {"compare's Markdown",
         [](const SweepReport& o, const SweepReport& n) {
             return ComparisonMarkdown(CompareReports(o, n), o, n);
         }},
        {"servers' table",
         [](const SweepReport& o, const SweepReport& n) {
             return ServersTable({{"old", o}, {"new", n}});
         }},
    };
    for (const auto& w : writers) {
        const bool read = std::string(w.what).find("sweep's") == std::string::npos;
        const std::string clean = read ? w.write(plainBack, plainBack) : w.write(plain, plain);
        const std::string shown =
            read ? w.write(hostileBack, hostileBack) : w.write(hostile, hostile);
        EXPECT_FALSE(HasControl(shown)) << w.what << ":\n" << shown;
        EXPECT_EQ(Lines(shown), Lines(clean)) << w.what << ":\n" << shown;
        EXPECT_EQ(shown.find("\x1B"), std::string::npos) << w.what;
        EXPECT_EQ(ValidUtf8(shown), shown) << w.what << " is not UTF-8";
    }
}

} // namespace
