// Each figure of a cell described once: every figure of the table reaches the JSON (and is
// read back), the CSV, the page's glossary and --help; the CSV's fields are quoted as
// RFC 4180 says.
#include "figures/cell_runs.h"
#include "figures/figure_table.h"
#include "reports/csv_row.h"
#include "reports/html_report.h"
#include "reports/report.h"
#include "reports/report_columns.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kHelpDeadlineMs = 60000; // reached only by a hang

// A figure's own value: each figure another, so that a figure in another's place shows.
double ValueOf(size_t index, const FigureInfo& figure) {
    return figure.kind == TFigureKind::Flag ? 1 : double(index + 1);
}

// A word figure's own words, with a comma and a quote for the CSV to quote.
std::string WordsOf(size_t index) { return "words \"" + std::to_string(index) + "\", of a run"; }

// A cell in which every figure of the table was measured.
SweepReport EveryFigureMeasured() {
    CellResult cell;
    cell.updateMode = "Client Forced";
    cell.displayMode = "Unity";
    cell.rate = 100;
    const std::vector<FigureInfo>& table = CellFigureTable();
    for (size_t i = 0; i < table.size(); ++i) {
        table[i].set(cell, ValueOf(i, table[i]));
        if (table[i].setWords)
            table[i].setWords(cell, WordsOf(i));
    }
    SweepReport report;
    report.version = "1";
    report.started = "2026-12-17T10:00:00Z";
    report.complete = true;
    report.cells = {cell};
    return report;
}

// The value at a dotted path of the JSON, or null where the path leads nowhere.
nlohmann::json AtPath(nlohmann::json j, const std::string& path) {
    std::istringstream parts(path);
    for (std::string key; std::getline(parts, key, '.');) {
        if (!j.is_object() || !j.contains(key))
            return nullptr;
        j = j[key];
    }
    return j;
}

// As a page spells text.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text)
        out += c == '\'' ? "&#39;" : c == '"' ? "&quot;" : c == '&' ? "&amp;" : std::string(1, c);
    return out;
}

// Fields of one CSV line as RFC 4180 reads them.
std::vector<std::string> CsvFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"')
            fields.back() += line[++i];
        else if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// The CSV's records: a quoted field may hold a line break.
std::vector<std::vector<std::string>> CsvRecords(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::string record;
    bool quoted = false;
    for (const char c : text) {
        if (c == '"')
            quoted = !quoted;
        if (c == '\n' && !quoted) {
            records.push_back(CsvFields(record));
            record.clear();
        } else {
            record += c;
        }
    }
    return records;
}

TEST(FigureTable, NamesEachFigureAndColumnOnce) {
    std::set<std::string> names, columns;
    for (const FigureInfo& figure : CellFigureTable()) {
        EXPECT_TRUE(names.insert(figure.name).second) << figure.name;
        EXPECT_TRUE(columns.insert(figure.column).second) << figure.column;
        EXPECT_NE(std::string(figure.meaning), "") << figure.name;
        EXPECT_EQ(&FigureNamed(figure.name), &figure);
    }
}

TEST(FigureTable, EveryFigureReachesTheJsonAndIsReadBack) {
    const SweepReport report = EveryFigureMeasured();
    const std::string text = ReportJson(report);
    const nlohmann::json cell = nlohmann::json::parse(text)["cells"][0];
    const std::vector<FigureInfo>& table = CellFigureTable();
    TempFolder folder;
    std::ofstream(folder / "report.json") << text;
    const CellResult read = ReadReport(folder / "report.json").cells.at(0);
    for (size_t i = 0; i < table.size(); ++i) {
        const FigureInfo& figure = table[i];
        if (figure.words) {
            // Words with the run; a run's own only there, the others with the cell too.
            EXPECT_EQ(AtPath(cell["runs"][0], figure.name), WordsOf(i)) << figure.name;
            ASSERT_EQ(read.runs.size(), 1u);
            EXPECT_EQ(figure.words(read.runs[0]), WordsOf(i)) << figure.name;
            if (figure.gather != TGather::RunOwn) {
                EXPECT_EQ(AtPath(cell, figure.name), WordsOf(i)) << figure.name;
                EXPECT_EQ(figure.words(read), WordsOf(i)) << figure.name;
            } else {
                EXPECT_FALSE(cell.contains(figure.name)) << figure.name;
            }
            continue;
        }
        const nlohmann::json value = AtPath(cell, figure.name);
        if (figure.kind == TFigureKind::Flag)
            EXPECT_EQ(value, true) << figure.name;
        else
            EXPECT_EQ(value, ValueOf(i, figure)) << figure.name;
        EXPECT_EQ(figure.get(read), ValueOf(i, figure)) << figure.name;
    }
}

// The object that holds the last key of a dotted path, and that key.
std::pair<nlohmann::json*, std::string> Holder(nlohmann::json& j, const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return {&j, path};
    nlohmann::json* at = &j;
    std::istringstream parts(path.substr(0, dot));
    for (std::string key; std::getline(parts, key, '.');)
        at = &(*at)[key];
    return {at, path.substr(dot + 1)};
}

// The report of every figure with the key at the path of its cell and run changed.
std::string Changed(const std::string& path, const std::optional<nlohmann::json>& value) {
    nlohmann::ordered_json report =
        nlohmann::ordered_json::parse(ReportJson(EveryFigureMeasured()));
    nlohmann::json cell = report["cells"][0], run = cell["runs"][0];
    for (nlohmann::json* j : {&cell, &run}) {
        auto [holder, key] = Holder(*j, path);
        if (value)
            (*holder)[key] = *value;
        else
            holder->erase(key);
    }
    cell["runs"][0] = run;
    report["cells"][0] = cell;
    return report.dump();
}

// What a report made before a figure (or a part of them) was measured reads as unknown;
// a report without a key every report has, or with null where a figure is always
// measured, is refused, naming the place.
TEST(FigureTable, EachFigureAndPartIsReadFromReportsOfEveryAgeOrRefusedByName) {
    const std::vector<FigureInfo>& table = CellFigureTable();
    TempFolder folder;
    const auto read = [&](const std::string& text) {
        std::ofstream(folder / "report.json") << text;
        return ReadReport(folder / "report.json").cells.at(0);
    };
    const auto refused = [&](const std::string& text) -> std::string {
        try {
            read(text);
        } catch (const ReportError& e) {
            return e.what();
        }
        return "";
    };
    std::set<const FigurePart*> parts;
    for (size_t i = 0; i < table.size(); ++i) {
        const FigureInfo& figure = table[i];
        for (const FigurePart* part = figure.part; part; part = part->outer)
            parts.insert(part);
        const std::string place = "cells[0]." + std::string(figure.name);
        if (figure.key == TKey::Always) {
            EXPECT_NE(refused(Changed(figure.name, std::nullopt)).find(place + " is missing"),
                      std::string::npos)
                << figure.name;
        } else {
            const CellResult cell = read(Changed(figure.name, std::nullopt));
            if (figure.words)
                EXPECT_NE(figure.words(cell), WordsOf(i)) << figure.name;
            else
                EXPECT_NE(figure.get(cell), ValueOf(i, figure)) << figure.name;
        }
        if (figure.nullable) {
            const CellResult cell = read(Changed(figure.name, nullptr));
            EXPECT_FALSE(figure.words ? figure.words(cell).has_value()
                                      : figure.get(cell).has_value())
                << figure.name;
        } else {
            EXPECT_NE(refused(Changed(figure.name, nullptr)).find(place + " is not"),
                      std::string::npos)
                << figure.name;
        }
    }
    for (const FigurePart* part : parts) {
        if (*part->name == '\0')
            continue;
        // A part whose key says that the part around it was recorded takes that with it.
        const bool recordsOuter = part->outer && std::string(part->outer->recordedBy) == part->name;
        const std::string erased = Changed(part->name, std::nullopt);
        if (part->key == TKey::Always && !recordsOuter) {
            EXPECT_NE(refused(erased).find("cells[0]." + std::string(part->name) + " is missing"),
                      std::string::npos)
                << part->name;
        } else {
            const CellResult cell = read(erased);
            EXPECT_FALSE(part->present(cell)) << part->name;
            if (recordsOuter) {
                EXPECT_FALSE(part->outer->present(cell)) << part->name;
            }
        }
        EXPECT_FALSE(part->present(read(Changed(part->name, nullptr)))) << part->name;
        EXPECT_NE(refused(Changed(part->name, 7)).find("cells[0]." + std::string(part->name) +
                                                        " is not an object"),
                  std::string::npos)
            << part->name;
    }
    EXPECT_GE(parts.size(), 12u);
}

// The dotted paths of a JSON's values, as the table names figures.
void Leaves(const nlohmann::json& j, const std::string& path, std::vector<std::string>& out) {
    if (!j.is_object()) {
        out.push_back(path);
        return;
    }
    for (const auto& [key, value] : j.items())
        Leaves(value, path.empty() ? key : path + "." + key, out);
}

// The other way round: nothing the JSON gives of a cell or of its run is missing from the
// table, and so from the CSV.
TEST(FigureTable, TheCsvCarriesEveryFigureOfTheJson) {
    const SweepReport report = EveryFigureMeasured();
    nlohmann::json cell = nlohmann::json::parse(ReportJson(report))["cells"][0];
    ASSERT_TRUE(cell.contains("runs"));
    nlohmann::json run = cell["runs"][0];
    // The cell's name is the CSV's first columns; the runs and spread repeat its figures.
    for (const char* own : {"update_mode", "display_mode", "rate", "runs", "spread"})
        cell.erase(own);
    std::vector<std::string> figures;
    Leaves(cell, "", figures);
    Leaves(run, "", figures);
    const std::vector<std::string> header = CsvRecords(ReportCsv(report)).at(0);
    for (const std::string& name : figures) {
        const FigureInfo* figure = nullptr;
        EXPECT_NO_THROW(figure = &FigureNamed(name)) << name;
        if (figure) {
            EXPECT_NE(std::find(header.begin(), header.end(), figure->column), header.end())
                << name;
        }
    }
    EXPECT_GE(figures.size(), CellFigureTable().size());
}

TEST(FigureTable, EveryFigureHasItsColumnInTheCsv) {
    const std::vector<std::vector<std::string>> records =
        CsvRecords(ReportCsv(EveryFigureMeasured()));
    ASSERT_EQ(records.size(), 2u);
    const std::vector<std::string>& header = records[0];
    const std::vector<std::string>& row = records[1];
    ASSERT_EQ(row.size(), header.size());
    const std::vector<FigureInfo>& table = CellFigureTable();
    for (size_t i = 0; i < table.size(); ++i) {
        const FigureInfo& figure = table[i];
        const auto column = std::find(header.begin(), header.end(), figure.column);
        ASSERT_NE(column, header.end()) << figure.column;
        const std::string& field = row[size_t(column - header.begin())];
        if (figure.words)
            EXPECT_EQ(field, WordsOf(i)) << figure.column;
        else if (figure.kind == TFigureKind::Flag)
            EXPECT_EQ(field, "true") << figure.column;
        else
            EXPECT_EQ(std::stod(field), ValueOf(i, figure)) << figure.column << ": " << field;
    }
}

TEST(FigureTable, EveryFigureIsInTheGlossaryAndTheHelp) {
    const std::string page = ReportHtml(EveryFigureMeasured(), "<svg/>");
    Child help({TAMRIX_SWEEP, "--help"}, Environment([](const std::string&) { return true; }));
    ASSERT_EQ(help.Wait(kHelpDeadlineMs), 0) << help.Errors();
    const std::string text = help.Output();
    for (const FigureInfo& figure : CellFigureTable()) {
        EXPECT_NE(page.find("<dt>" + Escaped(FigureEntry(figure)) + "</dt><dd>CSV " +
                            figure.column + ". " + Escaped(figure.meaning)),
                  std::string::npos)
            << figure.name;
        EXPECT_NE(text.find("\n  " + FigureEntry(figure) + "\n      CSV " + figure.column + "."),
                  std::string::npos)
            << figure.name;
    }
}

// A figure is a measured value: the option for the window's display modes is named so.
TEST(Help, NamesTheDisplayModesOptionForWhatItChooses) {
    Child help({TAMRIX_SWEEP, "--help"}, Environment([](const std::string&) { return true; }));
    ASSERT_EQ(help.Wait(kHelpDeadlineMs), 0) << help.Errors();
    EXPECT_NE(help.Output().find("\n  --display-modes=LIST "), std::string::npos) << help.Output();
    EXPECT_EQ(help.Output().find("--figures"), std::string::npos) << help.Output();
}

TEST(Csv, QuotesAFieldWithACommaAQuoteOrALineBreak) {
    struct Case {
        std::vector<std::string> fields;
        std::string line;
    } cases[] = {
        {{"plain", "1.5", ""}, "plain,1.5,\n"},
        {{"a,b", "c"}, "\"a,b\",c\n"},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\"\n"},
        {{"two\nlines", "x"}, "\"two\nlines\",x\n"},
        {{"carriage\rreturn"}, "\"carriage\rreturn\"\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CsvRow(c.fields), c.line);
        EXPECT_EQ(CsvRecords(CsvRow(c.fields)).at(0), c.fields);
    }
}

TEST(Csv, ANameWithACommaOrQuoteKeepsTheColumnsInPlace) {
    SweepReport report = EveryFigureMeasured();
    report.cells[0].updateMode = "Mode, \"quoted\"";
    report.cells[0].displayMode = "two\nlines";
    const std::vector<std::vector<std::string>> records = CsvRecords(ReportCsv(report));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].size(), records[0].size());
    EXPECT_EQ(records[1][0], "Mode, \"quoted\"");
    EXPECT_EQ(records[1][1], "two\nlines");
    EXPECT_EQ(records[1].back(), "1");
}

} // namespace
