/*
 * Writes a sweep report as JSON, as CSV, as a terminal table and as a caption, and reads a JSON
 * report back into a SweepReport. Writing walks CellFigureTable: PutFigure places each figure at
 * its dotted name, and a part the cell lacks is written as null. ReportJson then appends the keys
 * added since the first reports, after the original ones. Reading goes through Reader, which
 * checks each value's type and range and throws ReportError naming the file and the place.
 * CellReader maps the same table back and tolerates parts and keys that older reports lack.
 * ReadReport limits size and nesting, checks the schema, then reads the header, the machine, the
 * cells and each cell's runs.
 */
#include "reports/report.h"

#include "figures/cell_runs.h"
#include "reports/csv_row.h"
#include "reports/printable_text.h"
#include "reports/report_columns.h"
#include "reports/sweep_warnings.h"
#include "reports/text_table.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <unistd.h>
#include <utility>

using Json = nlohmann::ordered_json;

namespace {

Json Optional(const std::optional<double>& value) { return value ? Json(*value) : Json(nullptr); }

Json TextOrNull(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

Json CompositorJson(const std::optional<CompositorInfo>& compositor) {
    if (!compositor)
        return nullptr;
    // The compositor is null when none ran; its name and its pid are each null when unknown.
    return {{"name", TextOrNull(compositor->name)},
            {"pid", compositor->pid ? Json(*compositor->pid) : Json(nullptr)}};
}

// A dotted path split at its last dot: "screen.pacing" into "screen" and "pacing".
std::pair<std::string_view, std::string_view> SplitLast(std::string_view path) {
    // The last dot is used, so "a.b.c" splits into "a.b" and "c". A path without a dot gives an
    // empty outer path, which ObjectAt takes as the object itself.
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return {"", path};
    return {path.substr(0, dot), path.substr(dot + 1)};
}

// The object at a dotted path below j, made where it is not there yet.
Json& ObjectAt(Json& j, std::string_view path) {
    Json* at = &j;
    while (!path.empty()) {
        const size_t dot = path.find('.');
        // A non-const operator[] on nlohmann json creates a missing key, so the path is built as
        // it is walked. For "screen.pacing" this visits cell["screen"], then ["pacing"].
        at = &(*at)[std::string(path.substr(0, dot))];
        // When no dot is left, the path becomes empty and the loop ends at the last key.
        path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
    }
    return *at;
}

// A figure as the JSON holds it: a count whole, a flag true or false; null where the
// cell did not measure it.
Json FigureJson(const FigureInfo& figure, const CellResult& cell) {
    // Figures that carry words are written as text or null. All others go through get and are
    // shaped by their kind.
    if (figure.words)
        return TextOrNull(figure.words(cell));
    const std::optional<double> value = figure.get(cell);
    if (!value)
        return nullptr;
    switch (figure.kind) {
    case TFigureKind::Count:
        // A count is rounded to the nearest whole number, so 41.6 is written as 42.
        return Json(int64_t(std::llround(*value)));
    case TFigureKind::Flag:
        return Json(*value != 0);
    case TFigureKind::Number:
    case TFigureKind::Text:
        break;
    }
    return Json(*value);
}

// The parts a figure lies in, the outermost first.
std::vector<const FigurePart*> PartsOf(const FigureInfo& figure) {
    std::vector<const FigurePart*> parts;
    // The chain is walked from the innermost part outward, and each part is inserted at the front.
    // For a part "pacing" inside "screen" the result is [screen, pacing].
    for (const FigurePart* part = figure.part; part; part = part->outer)
        parts.insert(parts.begin(), part);
    return parts;
}

// Puts the figure where its name says; where a part it lies in is absent, that part's
// object is null instead, and a part without an object of its own leaves its keys out.
void PutFigure(Json& cell, const FigureInfo& figure, const CellResult& c) {
    for (const FigurePart* part : PartsOf(figure)) {
        // The first absent part ends the figure, so no figure inside an absent part is ever
        // written.
        if (part->present(c))
            continue;
        if (*part->name != '\0') {
            const auto [outer, key] = SplitLast(part->name);
            Json& around = ObjectAt(cell, outer);
            // The null is written only when the key is still free, so later figures of the same
            // absent part leave it as it is.
            if (!around.contains(key))
                around[std::string(key)] = nullptr;
        }
        // A part with an empty name has no object of its own, so its figures are simply left out.
        return;
    }
    Json value = FigureJson(figure, c);
    // A WhenKnown figure that was not measured is left out of the JSON rather than written as
    // null.
    if (value.is_null() && figure.key == TKey::WhenKnown)
        return;
    const auto [outer, key] = SplitLast(figure.name);
    ObjectAt(cell, outer)[std::string(key)] = std::move(value);
}

// A cell's figures; a run's own (its side in tamrix-sweep ab) only with the run.
enum class TFiguresOf { Cell, Run };
Json CellJson(const CellResult& c, TFiguresOf of) {
    Json cell = {{"update_mode", c.updateMode}, {"display_mode", c.displayMode}, {"rate", c.rate}};
    for (const FigureInfo& figure : CellFigureTable())
        if (figure.gather != TGather::RunOwn || of == TFiguresOf::Run)
            PutFigure(cell, figure, c);
    return cell;
}

// A cell with its runs (each without the cell's name) and each figure's spread over them.
Json CellWithRunsJson(const CellResult& c) {
    Json cell = CellJson(c, TFiguresOf::Cell);
    Json runs = Json::array();
    for (const CellResult& run : RunsOf(c)) {
        Json figures = CellJson(run, TFiguresOf::Run);
        // Each run drops the three naming keys, which the cell already carries; ReadRuns copies
        // them back in when reading.
        for (const char* name : {"update_mode", "display_mode", "rate"})
            figures.erase(name);
        runs.push_back(std::move(figures));
    }
    Json spread = Json::object();
    // Only figures for which FigureSpread gives a summary get a spread entry. Its "runs" counts
    // the runs that measured the figure, which can be fewer than the cell's runs.
    for (const FigureInfo* figure : RunFigures())
        if (const std::optional<RunSummary> s = FigureSpread(c, *figure))
            spread[figure->name] = {{"median", s->median},
                                    {"min", s->min},
                                    {"max", s->max},
                                    {"iqr", s->Iqr()},
                                    {"runs", FigureRuns(c, *figure).size()}};
    cell["runs"] = std::move(runs);
    cell["spread"] = std::move(spread);
    return cell;
}

Json LoadJson(const std::optional<LoadAverage>& load) {
    return load ? Json(*load) : Json(nullptr);
}

// The machine's keys added since the first reports.
void AddMachineFacts(Json& machine, const MachineInfo& m) {
    machine["display"] = TextOrNull(m.display);
    machine["refresh_hz"] = Optional(m.refreshHz);
    machine["window_manager"] = TextOrNull(m.windowManager);
    machine["wayland_output"] = TextOrNull(m.waylandOutput);
    // When compositorRecorded is false the key is left out entirely. A reader tells this case
    // (unknown) from null, which CompositorOf reads as "no compositor ran".
    if (m.compositorRecorded) // else unknown, as in the first reports
        machine["compositor"] = CompositorJson(m.compositor);
    machine["load_average"] = {{"start", LoadJson(m.loadStart)}, {"end", LoadJson(m.loadEnd)}};
}

// Reads a report's values, each checked for its type and range; a fault names the file
// and the place ("cells[2].rate").
class Reader {
public:
    // Only a reference to the file name is kept, so the string must outlive the Reader; in
    // ReadReport it is the path argument.
    explicit Reader(const std::string& file) : m_file(file) {}

    // Every failed check ends here, giving a message of the form "file": place what.
    [[noreturn]] void Fault(const std::string& where, const std::string& what) const {
        throw ReportError("\"" + m_file + "\": " + where + " " + what);
    }
    // At faults on two cases: where is not an object, or the key is missing from it.
    const Json& At(const Json& j, const std::string& where, const char* key) const {
        if (!j.is_object())
            Fault(where, "is not an object");
        const auto found = j.find(key);
        if (found == j.end())
            Fault(Place(where, key), "is missing");
        return *found;
    }
    // Every figure of a report is a count, a time or a rate: finite and not negative.
    double Number(const Json& j, const std::string& where, const char* key) const {
        const Json& value = At(j, where, key);
        // The value must be a JSON number that is finite and not negative. For example, -1, "3" or
        // null each fault.
        if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 0)
            Fault(Place(where, key), "is not a number of 0 or more");
        return value.get<double>();
    }
    std::optional<double> NumberOrNull(const Json& j, const std::string& where,
                                       const char* key) const {
        if (At(j, where, key).is_null())
            return std::nullopt;
        return Number(j, where, key);
    }
    int64_t Whole(const Json& j, const std::string& where, const char* key, int64_t lowest,
                  int64_t highest) const {
        const Json& value = At(j, where, key);
        // Floating numbers such as 1.5 fail is_number_integer. An unsigned value above highest is
        // caught before get<int64_t>, which could not hold a value above INT64_MAX. Signed values
        // are then checked against both bounds.
        if (!value.is_number_integer() ||
            (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(highest)) ||
            value.get<int64_t>() < lowest || value.get<int64_t>() > highest)
            Fault(Place(where, key), "is not a whole number from " + std::to_string(lowest) +
                                         " to " + std::to_string(highest));
        return value.get<int64_t>();
    }
    std::string Text(const Json& j, const std::string& where, const char* key) const {
        const Json& value = At(j, where, key);
        if (!value.is_string())
            Fault(Place(where, key), "is not a string");
        // Shown to people by compare and servers: never a control character of the file's.
        return Printable(value.get<std::string>());
    }
    bool Flag(const Json& j, const std::string& where, const char* key) const {
        const Json& value = At(j, where, key);
        if (!value.is_boolean())
            Fault(Place(where, key), "is not true or false");
        return value.get<bool>();
    }
    static std::string Place(const std::string& where, const char* key) {
        // For example, "cells[2]" with key "rate" gives "cells[2].rate". An empty where gives just
        // the key, for keys at the top level.
        return where.empty() ? key : where + "." + key;
    }

private:
    // This is a reference, so the file name it points to must live as long as the Reader.
    const std::string& m_file;
};

constexpr int kHighestRate = 1000;

std::optional<std::string> TextIfGiven(const Reader& read, const Json& j, const std::string& where,
                                       const char* key) {
    // An absent key and a null value both read as unknown; any other value must be a string.
    if (!j.contains(key) || j[key].is_null())
        return std::nullopt;
    return read.Text(j, where, key);
}

// null: no compositor ran.
std::optional<CompositorInfo> CompositorOf(const Reader& read, const Json& j,
                                           const std::string& where) {
    const Json& c = read.At(j, where, "compositor");
    if (c.is_null())
        return std::nullopt;
    const std::string at = Reader::Place(where, "compositor");
    CompositorInfo compositor{TextIfGiven(read, c, at, "name"), std::nullopt};
    // A pid is optional; when given, it must be a whole number from 0 to kLargestPid.
    if (c.contains("pid") && !c["pid"].is_null())
        compositor.pid = read.Whole(c, at, "pid", 0, int64_t(kLargestPid));
    return compositor;
}

// Reads a cell's figures as the table places them, each checked for its type and range;
// a part that is null, or absent from a report made before it, stays absent.
class CellReader {
public:
    // All three members are references into the caller's data. m_objects is kept per cell, so each
    // part's object is looked up, and its make called, at most once.
    CellReader(const Reader& read, const Json& cell, const std::string& where)
        : m_read(read), m_cell(cell), m_where(where) {}

    void Read(const FigureInfo& figure, CellResult& c) {
        // A null result means the figure's part is absent from this cell, so the figure stays
        // unset.
        const Json* part = ObjectOf(figure.part, c);
        if (!part)
            return;
        std::string at = PlaceOf(figure.part);
        const Json* around = part;
        // Below strips the part's own name, so only the keys within the part remain to be walked.
        // Each dot then steps into one more nested object.
        std::string_view path = Below(figure.part, figure.name);
        for (size_t dot; (dot = path.find('.')) != std::string_view::npos;
             path = path.substr(dot + 1)) {
            const std::string key(path.substr(0, dot));
            // Stepping stops without setting the figure when a key that only later reports write
            // is missing.
            around = Step(*around, at, key, figure.key);
            if (!around)
                return;
            at = Reader::Place(at, key.c_str());
        }
        const std::string key(path);
        if (!Step(*around, at, key, figure.key))
            return;
        // A nullable figure whose value is null is set to nullopt explicitly. Text figures take it
        // through setWords and all others through set.
        if (figure.nullable && (*around)[key].is_null()) {
            if (figure.setWords)
                figure.setWords(c, std::nullopt);
            else
                figure.set(c, std::nullopt);
            return;
        }
        switch (figure.kind) {
        case TFigureKind::Number:
            figure.set(c, m_read.Number(*around, at, key.c_str()));
            break;
        case TFigureKind::Count:
            // A count must be whole and lie from 0 to the figure's most; it is then stored as a
            // double.
            figure.set(c, double(m_read.Whole(*around, at, key.c_str(), 0, int64_t(figure.most))));
            break;
        case TFigureKind::Flag:
            // A flag is stored as 1 or 0, the same values that FigureJson and CsvField compare
            // against 0.
            figure.set(c, m_read.Flag(*around, at, key.c_str()) ? 1 : 0);
            break;
        case TFigureKind::Text:
            figure.setWords(c, m_read.Text(*around, at, key.c_str()));
            break;
        }
    }

private:
    // The value of the key in j: a fault where j is no object or a key every report
    // has is missing; null where a later one is missing.
    const Json* Step(const Json& j, const std::string& at, const std::string& key,
                     TKey needed) const {
        if (!j.is_object())
            m_read.Fault(at, "is not an object");
        if (!j.contains(key)) {
            if (needed == TKey::Always)
                m_read.Fault(Reader::Place(at, key.c_str()), "is missing");
            return nullptr;
        }
        return &j[key];
    }
    // A part's name below the part around it: "pacing" of "screen.pacing".
    static std::string_view Below(const FigurePart* outer, std::string_view name) {
        // For example, outer "screen" and name "screen.pacing" give "pacing": one extra character
        // is skipped for the dot. Without a named outer part, the name stays whole.
        if (!outer || *outer->name == '\0')
            return name;
        return name.substr(std::string_view(outer->name).size() + 1);
    }
    std::string PlaceOf(const FigurePart* part) const {
        // Parts with an empty name are skipped up to the nearest named part, because only named
        // parts appear in the document's place names.
        for (; part && *part->name == '\0'; part = part->outer) {
        }
        return part ? Reader::Place(m_where, part->name) : m_where;
    }
    // The object that holds the part's figures, the part made in the cell; null where
    // the part is absent.
    const Json* ObjectOf(const FigurePart* part, CellResult& c) {
        // A figure without a part lies directly in the cell object.
        if (!part)
            return &m_cell;
        // Absent parts are cached as nullptr too, so a part is looked up only once even when it is
        // missing.
        if (const auto known = m_objects.find(part); known != m_objects.end())
            return known->second;
        const Json* object = ObjectOf(part->outer, c);
        // A part with an empty name has no object of its own: it counts as present when its
        // recordedBy key is in the enclosing object, and its figures are read from that object.
        if (object && *part->name == '\0') {
            if (!object->contains(part->recordedBy))
                object = nullptr;
        } else if (object) {
            const std::string at = PlaceOf(part->outer);
            const std::string_view key = Below(part->outer, part->name);
            // A named part is stepped into. A null value makes it absent, and any other non-object
            // value faults.
            object = Step(*object, at, std::string(key), part->key);
            if (object && object->is_null())
                object = nullptr;
            else if (object && !object->is_object())
                m_read.Fault(Reader::Place(at, std::string(key).c_str()), "is not an object");
        }
        // Because ObjectOf recurses into the outer part first, outer parts are made in the
        // CellResult before inner ones. Only parts the report holds are made.
        if (object)
            part->make(c);
        m_objects[part] = object;
        return object;
    }

    const Reader& m_read;
    const Json& m_cell;
    const std::string& m_where;
    std::map<const FigurePart*, const Json*> m_objects;
};

CellResult CellOf(const Reader& read, const Json& j, const std::string& where) {
    CellResult c;
    c.updateMode = read.Text(j, where, "update_mode");
    c.displayMode = read.Text(j, where, "display_mode");
    // The rate must be a whole number from 1 to kHighestRate (1000).
    c.rate = int(read.Whole(j, where, "rate", 1, kHighestRate));
    CellReader figures(read, j, where);
    for (const FigureInfo& figure : CellFigureTable())
        figures.Read(figure, c);
    // Older reports counted only the frames read as shown.
    if (c.screen && !j["screen"].contains("read_per_s"))
        c.screen->readPerS = c.screen->shownPerS;
    return c;
}

// The runs of a cell (absent from reports made before runs were kept: then the cell is its
// own one run); the "spread" beside them is worked out again from them.
void ReadRuns(const Reader& read, const Json& j, const std::string& where, CellResult& cell) {
    if (!j.contains("runs")) {
        // The cell is copied in as its own single run while runs is still empty, so the copy
        // carries no runs of its own.
        cell.runs = {cell};
        return;
    }
    const std::string at = Reader::Place(where, "runs");
    const Json& runs = j["runs"];
    // A list of runs must hold from 1 to kMostRuns entries; an empty list faults rather than
    // falling back to the cell.
    if (!runs.is_array() || runs.empty() || runs.size() > size_t(kMostRuns))
        read.Fault(at, "is not a list of 1 to " + std::to_string(kMostRuns) + " runs");
    for (size_t k = 0; k < runs.size(); ++k) {
        const std::string runAt = at + "[" + std::to_string(k) + "]";
        // A run that holds runs of its own is refused, so runs never nest.
        if (!runs[k].is_object() || runs[k].contains("runs"))
            read.Fault(runAt, "is not the figures of one run");
        Json named = runs[k];
        // The naming keys that CellWithRunsJson drops are copied back from the cell, so CellOf
        // finds them as in a cell.
        for (const char* name : {"update_mode", "display_mode", "rate"})
            named[name] = j[name];
        cell.runs.push_back(CellOf(read, named, runAt));
    }
}

std::optional<RunSettings> SettingsOf(const Reader& read, const Json& report) {
    if (!report.contains("settings") || report["settings"].is_null())
        return std::nullopt;
    const Json& s = report["settings"];
    const Json& frame = read.At(s, "settings", "frame");
    // 1 << 15 is 32768, the bound for both width and height.
    constexpr int64_t kWidest = 1 << 15; // an X coordinate
    RunSettings settings{read.Number(s, "settings", "seconds"),
                         read.Number(s, "settings", "warmup"),
                         int(read.Whole(frame, "settings.frame", "width", 0, kWidest)),
                         int(read.Whole(frame, "settings.frame", "height", 0, kWidest))};
    if (s.contains("runs")) // absent from reports made before runs were kept
        settings.runs = int(read.Whole(s, "settings", "runs", 1, kMostRuns));
    return settings;
}

// Every run of every cell, with its number (from 1, as measured): the CSV's rows.
std::vector<std::pair<const CellResult*, size_t>> RunRows(const SweepReport& r) {
    std::vector<std::pair<const CellResult*, size_t>> rows;
    for (const CellResult& cell : r.cells)
        for (size_t k = 0; k < RunsOf(cell).size(); ++k)
            rows.emplace_back(&RunsOf(cell)[k], k + 1);
    return rows;
}

// A figure as the CSV gives it: empty when it was not measured.
std::string CsvField(const FigureInfo& figure, const std::optional<double>& value) {
    if (!value)
        return "";
    switch (figure.kind) {
    case TFigureKind::Count:
        return std::to_string(std::llround(*value));
    case TFigureKind::Flag:
        return *value != 0 ? "true" : "false";
    case TFigureKind::Number:
    case TFigureKind::Text: // never a number: written from its words
        break;
    }
    // Numbers are written through Figure with the figure's own number of decimals.
    return Figure(*value, figure.decimals);
}

[[noreturn]] void CannotRead(const std::string& path) {
    throw ReportError("cannot read \"" + path + "\": " + std::strerror(errno));
}

// The text of a report file, refused past a size no report reaches.
std::string ReportText(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        CannotRead(path);
    std::string text;
    char chunk[1 << 16];
    while (true) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        // A read that a signal interrupts is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // errno is saved across close, which may change it, because CannotRead builds its
            // message from errno.
            const int error = errno;
            close(fd);
            errno = error;
            CannotRead(path);
        }
        if (n == 0)
            break;
        text.append(chunk, size_t(n));
        // The size is checked after each chunk, so at most one 64 KiB chunk past the limit is read
        // before the file is refused.
        if (text.size() > kLargestReportBytes) {
            close(fd);
            // Shifting right by 20 turns the byte limit into MiB for the message.
            throw ReportError("\"" + path + "\" is larger than " +
                              std::to_string(kLargestReportBytes >> 20) +
                              " MiB, more than any report");
        }
    }
    close(fd);
    return text;
}

// Where the parser stopped (its byte count, from 1), as people count: line and column.
std::string PlaceOf(const std::string& text, size_t byte) {
    const size_t end = std::min(byte == 0 ? 0 : byte - 1, text.size());
    size_t line = 1, column = 1;
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return "line " + std::to_string(line) + " column " + std::to_string(column);
}

// What the parser met where it stopped, in words of this program's own.
std::string NotJson(const std::string& text, const nlohmann::json::parse_error& e) {
    // A byte of 0 or one past the end means the input ran out, so the place given is just after
    // the last byte.
    if (e.byte == 0 || e.byte > text.size())
        return "it ends before the document does, " + PlaceOf(text, text.size() + 1);
    const unsigned char c = static_cast<unsigned char>(text[e.byte - 1]);
    char what[32];
    // Printable ASCII is quoted as it is, and any other byte is given in hex, so the message never
    // carries a control byte or a broken character.
    if (c >= 0x20 && c < 0x7F)
        std::snprintf(what, sizeof what, "'%c'", c);
    else
        std::snprintf(what, sizeof what, "the byte 0x%02X", c);
    return std::string("unexpected ") + what + ", " + PlaceOf(text, e.byte);
}

std::optional<LoadAverage> LoadOf(const Reader& read, const Json& load, const char* key) {
    if (!load.contains(key) || load[key].is_null())
        return std::nullopt;
    const std::string where = std::string("machine.load_average.") + key;
    const Json& figures = load[key];
    // The entry must be an array of exactly LoadAverage's size.
    if (!figures.is_array() || figures.size() != LoadAverage().size())
        read.Fault(where, "is not a list of 3 numbers");
    LoadAverage average{};
    for (size_t i = 0; i < average.size(); ++i)
        average[i] = read.Number(Json{{"figure", figures[i]}}, where, "figure");
    return average;
}

// The machine's keys added since the first reports; each absent one reads as unknown.
void ReadMachineFacts(const Reader& read, const Json& m, MachineInfo& machine) {
    machine.display = TextIfGiven(read, m, "machine", "display");
    if (m.contains("refresh_hz"))
        machine.refreshHz = read.NumberOrNull(m, "machine", "refresh_hz");
    machine.windowManager = TextIfGiven(read, m, "machine", "window_manager");
    machine.waylandOutput = TextIfGiven(read, m, "machine", "wayland_output");
    // The mere presence of the key is recorded, so a report without it is written back without it;
    // see AddMachineFacts.
    machine.compositorRecorded = m.contains("compositor");
    if (machine.compositorRecorded)
        machine.compositor = CompositorOf(read, m, "machine");
    if (m.contains("load_average") && !m["load_average"].is_null()) {
        // load_average is present and not null here; start and end may each still be absent or
        // null.
        const Json& load = read.At(m, "machine", "load_average");
        machine.loadStart = LoadOf(read, load, "start");
        machine.loadEnd = LoadOf(read, load, "end");
    }
}

} // namespace

std::string ReportJson(const SweepReport& r) {
    Json cells = Json::array();
    for (const CellResult& c : r.cells)
        cells.push_back(CellWithRunsJson(c));
    Json settings = nullptr;
    if (r.settings)
        settings = {{"seconds", r.settings->seconds},
                    {"warmup", r.settings->warmup},
                    {"runs", r.settings->runs},
                    {"frame", {{"width", r.settings->frameWidth}, {"height", r.settings->frameHeight}}}};
    const Json report = {{"schema", kSweepSchema},
                         {"program", {{"name", "tamrix-sweep"}, {"version", r.version}}},
                         {"started", r.started},
                         {"complete", r.complete},
                         {"policy", r.policy},
                         {"settings", settings},
                         {"machine",
                          {{"cpu", r.machine.cpu},
                           {"cores", r.machine.cores},
                           {"kernel", r.machine.kernel},
                           {"x_server", r.machine.xServer},
                           {"screen", r.machine.screen},
                           {"gtk", r.machine.gtk},
                           {"x_server_program", r.machine.xServerProgram
                                                    ? Json(*r.machine.xServerProgram)
                                                    : Json(nullptr)}}},
                         {"link", r.link ? Json{{"delay_ms", r.link->delayMs},
                                                {"mbit", Optional(r.link->mbit)}}
                                         : Json(nullptr)},
                         {"cells", cells}};
    // ordered_json keeps the order in which keys are inserted, so copying the report first keeps
    // the original keys ahead of the added ones. The machine's added keys likewise follow its
    // original ones.
    Json added = report; // the keys since the first reports, after the first ones
    AddMachineFacts(added["machine"], r.machine);
    // frame repeats settings.frame at the top level, or is null when there are no settings.
    added["frame"] = settings.is_null() ? Json(nullptr) : settings["frame"];
    added["command_line"] = r.commandLine;
    added["frames_clock"] = TextOrNull(r.framesClock);
    added["warnings"] = SweepWarnings(r);
    added["interleaved"] = r.interleaved ? Json{{"id", r.interleaved->id}, {"side", r.interleaved->side}}
                                         : Json(nullptr);
    // Bytes that are not UTF-8 (a name in another encoding, a file name) become U+FFFD:
    // the report is written whatever the strings in it hold.
    return added.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::string ReportCsv(const SweepReport& r) {
    std::vector<std::string> header = {"update_mode", "display_mode", "rate"};
    for (const FigureInfo& figure : CellFigureTable())
        header.push_back(figure.column);
    // The complete and run columns come last, after every figure column.
    header.insert(header.end(), {"complete", "run"});
    std::string out = CsvRow(header);
    // One row per run of each cell, numbered as measured: a spreadsheet gets every figure
    // measured; the medians are the JSON's and the tables'. Empty where nothing was measured.
    for (const auto& [run, number] : RunRows(r)) {
        const CellResult& c = *run;
        std::vector<std::string> row = {c.updateMode, c.displayMode, std::to_string(c.rate)};
        for (const FigureInfo& figure : CellFigureTable())
            row.push_back(figure.words ? figure.words(c).value_or("")
                                       : CsvField(figure, figure.get(c)));
        row.insert(row.end(), {r.complete ? "true" : "false", std::to_string(number)});
        out += CsvRow(row);
    }
    return out;
}

namespace {

TextTable TableOf(const SweepReport& r, const std::vector<const ReportColumn*>& columns) {
    std::vector<std::string> heading;
    for (const ReportColumn* column : columns)
        heading.push_back(column->heading);
    TextTable table(std::move(heading));
    for (const CellResult& c : r.cells) {
        std::vector<std::string> row;
        std::vector<TStyle> styles;
        for (const ReportColumn* column : columns) {
            row.push_back(column->Value(c));
            // Columns without a mark are drawn plain.
            styles.push_back(column->mark ? column->mark(c) : TStyle::Plain);
        }
        table.Add(std::move(row), std::move(styles));
    }
    return table;
}

size_t WidestLine(const std::string& text) {
    size_t widest = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        widest = std::max(widest, TextWidth(line));
    return widest;
}

} // namespace

std::string ReportTable(const SweepReport& r, TColour colour,
                        const std::vector<std::string>& names) {
    // With no names given, ColumnsNamed chooses the columns and ColumnsShown filters them against
    // the cells.
    std::vector<const ReportColumn*> columns = ColumnsShown(ColumnsNamed(names), r.cells);
    std::string plain = TableOf(r, columns).Render();
    std::string leftOut;
    // The cell's own columns and the first figure stay, however long the marks.
    constexpr size_t kKept = 4;
    // Trimming happens only when no columns were named. Width is measured on the uncoloured
    // render, so colour codes do not count. The last column is dropped until the widest line fits
    // or four columns remain.
    while (names.empty() && WidestLine(plain) > kTerminalColumns && columns.size() > kKept) {
        // Each dropped heading is put in front, so the list reads in table order: dropping "c" and
        // then "b" gives "b, c".
        leftOut = columns.back()->heading + (leftOut.empty() ? "" : ", " + leftOut);
        columns.pop_back();
        plain = TableOf(r, columns).Render();
    }
    // The table is rendered once more, now in colour, with the columns that were kept.
    std::string text = TableOf(r, columns).Render(colour);
    if (!leftOut.empty())
        text += "left out to fit " + std::to_string(kTerminalColumns) + " columns: " + leftOut +
                " (--columns=all shows every column)\n";
    return text;
}

std::string ReportCaption(const SweepReport& r) {
    std::string caption = "Tamrix Display sweep: " + r.machine.xServer + ", " + r.started;
    // An incomplete report names how many cells it holds, so that a partial sweep shows in its
    // caption.
    if (!r.complete)
        caption += " (incomplete: " + std::to_string(r.cells.size()) + " cells)";
    return caption;
}

SweepReport ReadReport(const std::string& path) {
    const std::string text = ReportText(path);
    Json j;
    try {
        // The parser keeps its own stack, but the document is walked recursively later.
        j = Json::parse(text, [&](int depth, Json::parse_event_t, Json&) {
            if (depth > kDeepestNesting)
                throw ReportError("\"" + path + "\" nests deeper than " +
                                  std::to_string(kDeepestNesting) + " levels, more than any report");
            return true;
        });
    } catch (const Json::parse_error& e) {
        throw ReportError("\"" + path + "\" is not JSON: " + NotJson(text, e));
    } catch (const Json::out_of_range&) {
        throw ReportError("\"" + path + "\" is not JSON a figure can be read from: it holds a "
                          "number past the largest a figure can be");
    }
    // Both schemas are accepted. Keys added since the first schema are read as optional
    // throughout.
    if (!j.is_object() || !j.contains("schema") ||
        (j["schema"] != kSweepSchema && j["schema"] != kFirstSweepSchema))
        throw ReportError("\"" + path + "\" is not a report of schema " + kSweepSchema + " or " +
                          kFirstSweepSchema);
    const Reader read(path);
    SweepReport r;
    // version is read from the "program" object, and faults name the place "program.version".
    r.version = read.Text(read.At(j, "", "program"), "program", "version");
    r.started = read.Text(j, "", "started");
    r.complete = read.Flag(j, "", "complete");
    r.policy = read.Text(j, "", "policy");
    r.settings = SettingsOf(read, j);
    if (j.contains("link") && !j["link"].is_null()) {
        const Json& link = j["link"];
        r.link = LinkSettings{read.Number(link, "link", "delay_ms"),
                              read.NumberOrNull(link, "link", "mbit")};
    }
    const Json& m = read.At(j, "", "machine");
    // cores must be a whole number from 0 to 2^20. xServerProgram starts unset and is filled below
    // only when given.
    r.machine = {read.Text(m, "machine", "cpu"),      int(read.Whole(m, "machine", "cores", 0, 1 << 20)),
                 read.Text(m, "machine", "kernel"),   read.Text(m, "machine", "x_server"),
                 read.Text(m, "machine", "screen"),   read.Text(m, "machine", "gtk"),
                 std::nullopt};
    if (m.contains("x_server_program") && !m["x_server_program"].is_null())
        r.machine.xServerProgram = read.Text(m, "machine", "x_server_program");
    ReadMachineFacts(read, m, r.machine);
    if (j.contains("command_line") && !j["command_line"].is_null()) {
        const Json& words = j["command_line"];
        if (!words.is_array())
            read.Fault("command_line", "is not a list");
        for (size_t i = 0; i < words.size(); ++i)
            r.commandLine.push_back(read.Text(Json{{"word", words[i]}},
                                              "command_line[" + std::to_string(i) + "]", "word"));
    }
    if (j.contains("frames_clock") && !j["frames_clock"].is_null())
        r.framesClock = read.Text(j, "", "frames_clock");
    if (j.contains("interleaved") && !j["interleaved"].is_null()) {
        const Json& side = j["interleaved"];
        r.interleaved = SweepReport::Interleaved{read.Text(side, "interleaved", "id"),
                                                 read.Text(side, "interleaved", "side")};
    }
    const Json& cells = read.At(j, "", "cells");
    if (!cells.is_array())
        read.Fault("cells", "is not a list");
    for (size_t i = 0; i < cells.size(); ++i) {
        const std::string where = "cells[" + std::to_string(i) + "]";
        r.cells.push_back(CellOf(read, cells[i], where));
        // ReadRuns works on the cell that CellOf has just read, so a report without runs gets that
        // cell as its only run.
        ReadRuns(read, cells[i], where, r.cells.back());
    }
    return r;
}
