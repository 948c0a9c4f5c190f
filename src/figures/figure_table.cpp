/*
 * Builds the one table of a cell's figures: each row pairs a figure's JSON name, column, unit,
 * kind, decimals, gathering rule and worse direction with accessors that read and write it in a
 * CellResult as an optional double or optional text. The accessors are made at compile time from
 * member pointers: Own for the cell's own fields, Of and OfWhole for fields inside optional parts
 * (InCell for a part of the cell, Within for a part inside another), which create the part on a
 * set and read as unmeasured where it is absent. Each part publishes one FigurePart description
 * through PartOf. Table writes the rows, splices in the generated pacing rows, and CellFigureTable
 * keeps the result for RunFigures, FigureNamed and the other readers.
 */
#include "figures/figure_table.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace {

using Value = std::optional<double>;
using Words = std::optional<std::string>;

// IsOptional tells whether a field is a std::optional; Described marks such a figure nullable.
template <typename T> struct IsOptional : std::false_type {};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {};
// Held strips one optional layer, so MostOf bounds the stored type: std::optional<int64_t> is
// bounded as int64_t.
template <typename T> struct Held { using Type = T; };
template <typename T> struct Held<std::optional<T>> { using Type = T; };

// The largest a field of its type can hold, as a report's count: no more than a double
// keeps exact.
template <typename Field> constexpr double MostOf() {
    using T = typename Held<Field>::Type;
    // bool is left out, so a flag's bound is infinity rather than 1; integer types take the
    // smaller of their own maximum and kLargestCount.
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>)
        return std::min(double(std::numeric_limits<T>::max()), kLargestCount);
    else
        return std::numeric_limits<double>::infinity();
}

// How a figure is reached in a cell, and how the JSON holds it.
struct Access {
    // Plain function pointers, which the capture-less lambdas of Own, Of and Worded convert to;
    // the member they reach is a template argument, not a capture. get gives nothing where the
    // cell did not measure the figure.
    Value (*get)(const CellResult&);
    void (*set)(CellResult&, Value);
    // Set only for text figures; their numeric get and set are then the do-nothing pair from
    // Worded.
    Words (*words)(const CellResult&) = nullptr;
    void (*setWords)(CellResult&, Words) = nullptr;
    // The optional part the figure lies in, or null for a field of the cell's own object.
    const FigurePart* part = nullptr;
    bool nullable = false;
    // The largest value the field can hold as a count; 0 until Described fills it.
    double most = 0;
    TKey key = TKey::Always;
};
// Fills in what follows from the field's type once the accessors are given.
template <typename Field> Access Described(Access access, const FigurePart* part) {
    access.part = part;
    // nullable follows the field's own type, not its part's: a plain double inside an optional
    // part is not nullable, although its get still returns nothing where the part is absent.
    access.nullable = IsOptional<Field>::value;
    // AtMost may lower this bound afterwards, as the compositor's pid row does.
    access.most = MostOf<Field>();
    return access;
}
// A figure the first reports did not hold, or one written only where the cell has it.
Access Added(Access access) {
    // Each of these wrappers takes the Access by value and returns the changed copy, so they
    // compose around any builder, e.g. Added(AtMost(Of<...>(), ...)).
    access.key = TKey::Added;
    return access;
}
Access WhenKnown(Access access) {
    access.key = TKey::WhenKnown;
    return access;
}
// Replaces the bound MostOf gave for the type.
Access AtMost(Access access, double most) {
    access.most = most;
    return access;
}

// AsValue widens each stored type to an optional double: a bool reads as 1 or 0, and an absent
// optional stays absent.
Value AsValue(double v) { return v; }
Value AsValue(const std::optional<double>& v) { return v; }
Value AsValue(int v) { return double(v); }
Value AsValue(int64_t v) { return double(v); }
Value AsValue(const std::optional<int64_t>& v) { return v ? Value(double(*v)) : std::nullopt; }
Value AsValue(bool v) { return v ? 1.0 : 0.0; }
Value AsValue(const std::optional<bool>& v) { return v ? AsValue(*v) : std::nullopt; }
// A count's median is held rounded to a whole number; an unmeasured figure stays so.
void Assign(double& field, Value v) { field = v.value_or(0); }
// The optional overloads keep unmeasured as absent; the plain ones store 0 (or false) for it.
void Assign(std::optional<double>& field, Value v) { field = v; }
// llround rounds halves away from zero: a median of 2.5 late ticks is stored as 3, while the
// spread keeps 2.5.
void Assign(int& field, Value v) { field = int(std::llround(v.value_or(0))); }
void Assign(int64_t& field, Value v) { field = std::llround(v.value_or(0)); }
void Assign(std::optional<int64_t>& field, Value v) {
    field = v ? std::optional<int64_t>(std::llround(*v)) : std::nullopt;
}
// Any non-zero value reads as true.
void Assign(bool& field, Value v) { field = v.value_or(0) != 0; }
void Assign(std::optional<bool>& field, Value v) {
    field = v ? std::optional<bool>(*v != 0) : std::nullopt;
}

// FieldOf pulls the field type out of a member pointer given as an auto template argument, so one
// argument names both the member and its type.
template <auto member> struct FieldOf;
template <typename Class, typename Field, Field Class::*member> struct FieldOf<member> {
    using Type = Field;
};

// A field of the cell itself.
template <auto field> Access Own() {
    // A null part marks the figure as a key of the cell's own object.
    return Described<typename FieldOf<field>::Type>(
        {[](const CellResult& c) { return AsValue(c.*field); },
         [](CellResult& c, Value v) { Assign(c.*field, v); }},
        nullptr);
}

// The description of a part (below) for the JSON.
template <typename Where> const FigurePart* PartOf();

// Where a part of a cell lies that is absent where its source measured nothing: held in
// an optional member of the cell, made when a figure of it is set.
template <typename Part, std::optional<Part> CellResult::*member> struct InCell {
    using Type = Part;
    // The defaults for every part: no recorder name and the Added key; a part's struct hides them
    // with its own constants, as InInterval and InPath do.
    static constexpr const char* kRecordedBy = "";
    static constexpr TKey kKey = TKey::Added;
    // A template so one Find serves both const and mutable cells, giving a pointer of matching
    // constness, or null where the part is absent.
    template <typename C> static auto* Find(C& c) { return c.*member ? &*(c.*member) : nullptr; }
    static Part& Make(CellResult& c) {
        // The part is made empty only when absent, so setting one figure keeps the part's other
        // figures.
        if (!(c.*member))
            c.*member = Part{};
        return *(c.*member);
    }
    static void Clear(CellResult& c) { (c.*member).reset(); }
};
// The same within such a part (the screen's pacing, the path's compositor).
template <typename Outside, typename Part, std::optional<Part> Outside::Type::*member>
struct Within {
    using Outer = Outside;
    using Type = Part;
    static constexpr const char* kRecordedBy = "";
    static constexpr TKey kKey = TKey::Added;
    template <typename C> static auto* Find(C& c) {
        // Null when either the outer part or the part inside it is absent.
        auto* outer = Outer::Find(c);
        return outer && outer->*member ? &*(outer->*member) : nullptr;
    }
    static Part& Make(CellResult& c) {
        // The outer part is made first, so setting a figure of the screen's pacing also creates
        // the screen.
        auto& outer = Outer::Make(c);
        if (!(outer.*member))
            outer.*member = Part{};
        return *(outer.*member);
    }
    static void Clear(CellResult& c) {
        // With no outer part there is nothing to clear; the outer part itself stays in place.
        if (auto* outer = Outer::Find(c))
            (outer->*member).reset();
    }
};

template <typename Where> const FigurePart* PartOf() {
    // One description per part type, made on first use and kept until exit, so rows can hold its
    // address; a Within part points to its outer part's description.
    static const FigurePart part = [] {
        const FigurePart* outer = nullptr;
        // The requires-expression picks out Within parts by their Outer alias; InCell parts have
        // none and keep a null outer.
        if constexpr (requires { typename Where::Outer; })
            outer = PartOf<typename Where::Outer>();
        return FigurePart{Where::kName, Where::kRecordedBy, outer, Where::kKey,
                          [](const CellResult& c) { return Where::Find(c) != nullptr; },
                          [](CellResult& c) { Where::Make(c); }};
    }();
    return &part;
}

// A figure of such a part (the screen, the viewer, the compositor's presents, the link).
template <typename Where, auto field> Access Of() {
    return Described<typename FieldOf<field>::Type>(
        {[](const CellResult& c) -> Value {
             const auto* part = Where::Find(c);
             // An absent part reads as unmeasured, even for a non-optional field inside it.
             return part ? AsValue(part->*field) : std::nullopt;
         },
         [](CellResult& c, Value v) {
             // Setting nothing into an absent part is skipped, so an unmeasured figure never
             // creates an empty part; into a present part, nothing stores 0 or absent by the
             // field's type.
             if (!Where::Find(c) && !v)
                 return;
             Assign(Where::Make(c).*field, v);
         }},
        PartOf<Where>());
}
// A figure of a part measured as a whole (frame pacing, animation error, the ticks'
// spread): the part is absent, not zero, where it was not measured.
template <typename Where, auto field> Access OfWhole() {
    Access access = Of<Where, field>();
    // Here nothing clears the whole part, so one unmeasured figure drops the part with its other
    // figures; a value creates the part if needed and is stored as is, without rounding.
    access.set = [](CellResult& c, Value v) {
        if (!v)
            Where::Clear(c);
        else
            Where::Make(c).*field = *v;
    };
    return access;
}

// The parts, by the names of their objects in the JSON.
struct InInterval : InCell<Spread, &CellResult::intervalMs> {
    // The interval part is written in every report, unlike the other parts' Added default.
    static constexpr const char* kName = "interval_ms";
    static constexpr TKey kKey = TKey::Always;
};
struct InDrawnPacing : InCell<FramePacing, &CellResult::drawnPacing> {
    static constexpr const char* kName = "drawn_pacing";
};
struct InScreen : InCell<ScreenFigures, &CellResult::screen> {
    static constexpr const char* kName = "screen";
};
struct InShownPacing : Within<InScreen, FramePacing, &ScreenFigures::pacing> {
    static constexpr const char* kName = "screen.pacing";
};
struct InAnimationError : Within<InScreen, AnimationError, &ScreenFigures::animationError> {
    static constexpr const char* kName = "screen.animation_error_ms";
};
struct InViewer : InCell<ViewerFigures, &CellResult::viewer> {
    static constexpr const char* kName = "viewer";
};
struct InPresent : InCell<PresentFigures, &CellResult::present> {
    static constexpr const char* kName = "present";
};
struct InLink : InCell<LinkCell, &CellResult::link> {
    static constexpr const char* kName = "link";
};
struct InClient : InCell<ClientFigures, &CellResult::client> {
    static constexpr const char* kName = "client";
};
struct InOutput : InCell<OutputFigures, &CellResult::output> {
    static constexpr const char* kName = "output";
};
// What ran on the display: its keys lie in the cell's own object.
struct InPath : InCell<CellPath, &CellResult::path> {
    // An empty name puts the path's figures in the cell's own object; the description carries
    // "compositor" as the recorder instead.
    static constexpr const char* kName = "";
    static constexpr const char* kRecordedBy = "compositor";
};
struct InCompositor : Within<InPath, CompositorInfo, &CellPath::compositor> {
    static constexpr const char* kName = "compositor";
    // The compositor's key is written in every report, overriding Within's Added default.
    static constexpr TKey kKey = TKey::Always;
};

// Only the interval's figures go through OfWhole here; the other shorthands use Of, which keeps a
// part's other figures when one is unmeasured.
template <auto field> Access Interval() { return OfWhole<InInterval, field>(); }
template <auto field> Access Screen() { return Of<InScreen, field>(); }
template <auto field> Access Viewer() { return Of<InViewer, field>(); }
template <auto field> Access Present() { return Of<InPresent, field>(); }
template <auto field> Access Link() { return Of<InLink, field>(); }
template <auto field> Access Client() { return Of<InClient, field>(); }
template <auto field> Access Output() { return Of<InOutput, field>(); }

// Words, which have no number.
Words AsWords(const std::optional<std::string>& w) { return w; }
Words AsWords(const std::string& w) { return w; }
void AssignWords(std::optional<std::string>& field, Words w) { field = std::move(w); }
// A plain string stores an empty one for nothing.
void AssignWords(std::string& field, Words w) { field = w.value_or(""); }
// A text figure's numeric get reads nothing and its set does nothing, so gathering runs, which
// sets numbers, leaves the words as the first run had them.
Access Worded(Words (*words)(const CellResult&), void (*setWords)(CellResult&, Words)) {
    return {[](const CellResult&) -> Value { return std::nullopt; }, [](CellResult&, Value) {},
            words, setWords};
}
template <auto field> Access OwnWords() {
    // Built from the member pointer like Own; nullable then marks whether the field is an optional
    // string.
    return Described<typename FieldOf<field>::Type>(
        Worded([](const CellResult& c) { return AsWords(c.*field); },
               [](CellResult& c, Words w) { AssignWords(c.*field, std::move(w)); }),
        nullptr);
}
template <typename Where, auto field> Access WordsOf() {
    return Described<typename FieldOf<field>::Type>(
        Worded(
            [](const CellResult& c) -> Words {
                const auto* part = Where::Find(c);
                return part ? AsWords(part->*field) : std::nullopt;
            },
            [](CellResult& c, Words w) {
                // As in Of: nothing into an absent part creates no part.
                if (!Where::Find(c) && !w)
                    return;
                AssignWords(Where::Make(c).*field, std::move(w));
            }),
        PartOf<Where>());
}

// Short names for the table's rows below.
constexpr auto kNumber = TFigureKind::Number, kCount = TFigureKind::Count,
               kFlag = TFigureKind::Flag;
constexpr auto kMedian = TGather::Median;
constexpr auto kLower = TWorse::Lower, kHigher = TWorse::Higher, kNeither = TWorse::Neither;

// One row as written in Table: the fields of a FigureInfo, with the accessors kept together until
// the table is flattened.
struct Row {
    const char *name, *column, *unit;
    TFigureKind kind;
    int decimals;
    TGather gather;
    TWorse worse;
    const char* meaning;
    Access access;
};

// The figures of a frame pacing, which the copies drawn and the frames shown each have.
struct PacingFigure {
    const char *key, *unit;
    TWorse worse;
    const char* meaning; // after what the frames are
    // A constant member pointer, which PacingRows passes as a template argument to OfWhole.
    double FramePacing::*field;
};
// Each of the seven entries becomes two rows, one for the copies drawn and one for the frames
// shown.
constexpr PacingFigure kPacingFigures[] = {
    {"average_fps", "1/s", kLower, "the average rate, frames over the time they took.",
     &FramePacing::averageFps},
    {"low_1_percent_fps", "1/s", kLower,
     "the 1 % low, the rate at the frame time where the slowest frames make up 1 % of the "
     "time.",
     &FramePacing::low1Fps},
    {"low_0_1_percent_fps", "1/s", kLower,
     "the 0.1 % low, the same where the slowest frames make up 0.1 % of the time.",
     &FramePacing::low01Fps},
    {"percentile_1_fps", "1/s", kLower, "the plain 1st percentile of the frames' rates.",
     &FramePacing::percentile1Fps},
    {"percentile_0_1_fps", "1/s", kLower, "the plain 0.1th percentile of the frames' rates.",
     &FramePacing::percentile01Fps},
    {"stutter_frames_percent", "%", kHigher,
     "frames that took more than 2.5 times the average frame time, as a share of the frames.",
     &FramePacing::stutterFramesPercent},
    {"stutter_time_percent", "%", kHigher,
     "the time those frames took, as a share of the whole time.",
     &FramePacing::stutterTimePercent},
};

// Text made for the table, kept as long as the table is.
const char* Kept(std::string text) {
    // A deque, so adding a string never moves the earlier ones and the pointers already handed out
    // stay valid; the strings live until the program exits.
    static std::deque<std::string> kept;
    return kept.emplace_back(std::move(text)).c_str();
}

// The rows of a pacing held where: its names after name and column, its meanings after lead.
template <typename Where>
std::vector<Row> PacingRows(const char* name, const char* column, const char* lead) {
    std::vector<Row> rows;
    // A templated lambda called with the indexes 0 to 6 expands a comma fold, so each index is a
    // constant that can pick the member pointer as OfWhole's template argument.
    [&]<size_t... k>(std::index_sequence<k...>) {
        (rows.push_back({Kept(name + std::string(kPacingFigures[k].key)),
                         Kept(column + std::string(kPacingFigures[k].key)),
                         kPacingFigures[k].unit, kNumber, 4, kMedian, kPacingFigures[k].worse,
                         Kept(lead + std::string(kPacingFigures[k].meaning)),
                         OfWhole<Where, kPacingFigures[k].field>()}),
         ...);
    }(std::make_index_sequence<std::size(kPacingFigures)>());
    // E.g. index 0 with name "drawn_pacing." and column "drawn_" gives "drawn_pacing.average_fps"
    // and "drawn_average_fps", with the lead put before that entry's meaning.
    return rows;
}

// Rows are kept in this order, the order the table and RunFigures give; a figure's position here
// is its place among the others.
std::vector<FigureInfo> Table() {
    using C = CellResult;
    using S = ScreenFigures;
    using V = ViewerFigures;
    using K = ClientFigures;
    using O = OutputFigures;
    // Every row's accessor comes from one builder (Own, Of, OfWhole, the part shorthands, OwnWords
    // or WordsOf), optionally wrapped by Added, WhenKnown or AtMost.
    std::vector<Row> rows = {
        {"seconds", "seconds", "s", kNumber, 3, kMedian, kNeither,
         "The stretch measured, in seconds.", Own<&C::seconds>()},
        {"ticks_per_s", "ticks_per_s", "1/s", kNumber, 2, kMedian, kLower,
         "Ticks the frame clock delivered per second.", Own<&C::ticksPerS>()},
        {"frames_per_s", "frames_per_s", "1/s", kNumber, 2, kMedian, kLower,
         "Frames the window computed per second.", Own<&C::framesPerS>()},
        {"paints_per_s", "paints_per_s", "1/s", kNumber, 2, kMedian, kLower,
         "Paints of the paint box per second.", Own<&C::paintsPerS>()},
        {"window_paints_per_s", "window_paints_per_s", "1/s", kNumber, 2, kMedian, kNeither,
         "Paints of the whole window per second.", Own<&C::windowPaintsPerS>()},
        {"drawn_per_s", "drawn_per_s", "1/s", kNumber, 2, kMedian, kLower,
         "Whole-frame copies the X server reported drawing per second (DAMAGE).",
         Own<&C::drawnPerS>()},
        {"paint_rate_hz", "paint_rate_hz", "Hz", kNumber, 2, kMedian, kNeither,
         "The window's own estimate of its paint rate at the cell's end.", Own<&C::paintRateHz>()},
        {"load_percent", "load_percent", "%", kNumber, 2, kMedian, kHigher,
         "The window's own estimate of its load at the cell's end.", Own<&C::loadPercent>()},
        {"interval_ms.median", "interval_median_ms", "ms", kNumber, 4, kMedian, kNeither,
         "Median interval between ticks; null below two ticks.", Interval<&Spread::median>()},
        {"interval_ms.p90", "interval_p90_ms", "ms", kNumber, 4, kMedian, kHigher,
         "90th percentile of the intervals between ticks.", Interval<&Spread::p90>()},
        {"interval_ms.p99", "interval_p99_ms", "ms", kNumber, 4, kMedian, kHigher,
         "99th percentile of the intervals between ticks.", Interval<&Spread::p99>()},
        {"interval_ms.max", "interval_max_ms", "ms", kNumber, 4, kMedian, kHigher,
         "Longest interval between ticks, with the stretch's ends.", Interval<&Spread::max>()},
        {"late_ticks", "late_ticks", "", kCount, 0, kMedian, kHigher,
         "Ticks more than 1.5 intervals after the tick before.", Own<&C::lateTicks>()},
        {"latency_ms.median", "latency_median_ms", "ms", kNumber, 4, kMedian, kHigher,
         "Median time from a frame's tick to the X server's report of its copy.",
         Own<&C::latencyMedianMs>()},
        {"latency_ms.p99", "latency_p99_ms", "ms", kNumber, 4, kMedian, kHigher,
         "99th percentile of that latency.", Own<&C::latencyP99Ms>()},
        {"cpu_us_per_frame.program", "cpu_us_per_frame_program", "µs", kNumber, 4, kMedian, kHigher,
         "CPU time of the window's thread per frame.", Own<&C::cpuProgramUs>()},
        {"cpu_us_per_frame.x_server", "cpu_us_per_frame_x_server", "µs", kNumber, 4, kMedian,
         kHigher, "CPU time of the X server per frame; null when it is not known.",
         Own<&C::cpuXServerUs>()},
        // The columns since the screen's, before the older ones that close the row.
        {"rate_run", "rate_run", "1/s", kNumber, 2, kMedian, kNeither,
         "1000 over the whole-millisecond interval the clock ran at.", Added(Own<&C::rateRun>())},
        {"missed_ticks", "missed_ticks", "", kCount, 0, kMedian, kHigher,
         "Whole intervals the measured time held at rate_run, less the ticks delivered.",
         Added(Own<&C::missedTicks>())},
        {"obscured", "obscured", "", kFlag, 0, TGather::AnyRun, kNeither,
         "True when the paint box was partly covered or off the screen in any run.",
         Added(Own<&C::obscured>())},
        {"viewer.updates_per_s", "viewer_updates_per_s", "1/s", kNumber, 2, kMedian, kNeither,
         "Framebuffer updates the sweep's own VNC viewer received over the paint box.",
         Viewer<&V::updatesPerS>()},
        {"viewer.shown_per_s", "viewer_shown_per_s", "1/s", kNumber, 2, kMedian, kLower,
         "Of those, updates that showed another frame than the one before.",
         Viewer<&V::shownPerS>()},
        {"viewer.torn_per_s", "viewer_torn_per_s", "1/s", kNumber, 2, kMedian, kHigher,
         "Of those, updates whose two markers showed two frames.", Viewer<&V::tornPerS>()},
        {"viewer.latency_ms.median", "viewer_latency_median_ms", "ms", kNumber, 4, kMedian, kHigher,
         "Median time from a frame's tick to the first update showing it.",
         Viewer<&V::latencyMedianMs>()},
        {"viewer.latency_ms.p99", "viewer_latency_p99_ms", "ms", kNumber, 4, kMedian, kHigher,
         "99th percentile of the viewer's latency.", Viewer<&V::latencyP99Ms>()},
        {"present.vblank_hz", "present_vblank_hz", "Hz", kNumber, 4, kMedian, kNeither,
         "The vblank rate from the compositor's presents.", Present<&PresentFigures::vblankHz>()},
        {"present.missed_vblanks", "present_missed_vblanks", "", kCount, 0, kMedian, kHigher,
         "Vblanks passed without a present although the window had a new copy.",
         Present<&PresentFigures::missedVblanks>()},
        {"link.round_trip_ms.median", "link_round_trip_median_ms", "ms", kNumber, 4, kMedian,
         kHigher, "Median round trip of the link's probe connection.",
         Link<&LinkCell::roundTripMedianMs>()},
        {"link.round_trip_ms.p99", "link_round_trip_p99_ms", "ms", kNumber, 4, kMedian, kHigher,
         "99th percentile of the probe's round trips.", Link<&LinkCell::roundTripP99Ms>()},
        {"link.bytes_per_frame.to_server", "link_bytes_per_frame_to_server", "bytes", kNumber, 2,
         kMedian, kHigher, "Bytes the link took from the window per frame.",
         Link<&LinkCell::bytesPerFrameToServer>()},
        {"link.bytes_per_frame.from_server", "link_bytes_per_frame_from_server", "bytes", kNumber,
         2, kMedian, kHigher, "Bytes the link took from the server per frame.",
         Link<&LinkCell::bytesPerFrameFromServer>()},
        {"link.waits_per_s", "link_waits_per_s", "1/s", kNumber, 2, kMedian, kHigher,
         "Replies the server sent on the window's connection per second: round trips waited.",
         Link<&LinkCell::waitsPerS>()},
        {"link.backlog_bytes", "link_backlog_bytes", "bytes", kCount, 0, kMedian, kHigher,
         "The window's bytes not yet past the link at the cell's end.",
         Link<&LinkCell::backlogBytes>()},
        {"link.drained", "link_drained", "", kFlag, 0, TGather::EveryRun, kNeither,
         "True when the backlog before every run was gone within the bound.",
         Link<&LinkCell::drained>()},
        // The marks of a changed size, then the client's screen and the Wayland output.
        {"resized", "resized", "", kFlag, 0, TGather::AnyRun, kNeither,
         "True when the paint box changed size in any run: the figures matched to the "
         "frame's size are null.",
         Added(Own<&C::resized>())},
        {"screen_resized", "screen_resized", "", kFlag, 0, TGather::AnyRun, kNeither,
         "True when the screen changed size in any run.", Added(Own<&C::screenResized>())},
        {"client.frames_per_s", "client_frames_per_s", "1/s", kNumber, 2, kMedian, kNeither,
         "Repaints of the remote client's own screen over the paint box (--client-display).",
         Client<&K::framesPerS>()},
        {"client.shown_per_s", "client_shown_per_s", "1/s", kNumber, 2, kMedian, kLower,
         "Of those, whole repaints that showed another frame than the one before.",
         Client<&K::shownPerS>()},
        {"client.torn_per_s", "client_torn_per_s", "1/s", kNumber, 2, kMedian, kHigher,
         "Of those, repaints whose two markers showed two frames.", Client<&K::tornPerS>()},
        {"client.latency_ms.median", "client_latency_median_ms", "ms", kNumber, 4, kMedian, kHigher,
         "Median time from a frame's tick to the first repaint at the client showing it.",
         Client<&K::latencyMedianMs>()},
        {"client.latency_ms.p99", "client_latency_p99_ms", "ms", kNumber, 4, kMedian, kHigher,
         "99th percentile of the client's latency.", Client<&K::latencyP99Ms>()},
        {"output.refresh_hz", "output_refresh_hz", "Hz", kNumber, 4, kMedian, kNeither,
         "The Wayland output's refresh rate as its compositor gives it (--wayland-output).",
         Output<&O::refreshHz>()},
        {"output.frames_per_s", "output_frames_per_s", "1/s", kNumber, 2, kMedian, kNeither,
         "Copies of the Wayland output that changed over the paint box.", Output<&O::framesPerS>()},
        {"output.shown_per_s", "output_shown_per_s", "1/s", kNumber, 2, kMedian, kLower,
         "Of those, copies that showed another frame than the one before.",
         Output<&O::shownPerS>()},
        {"output.dropped_percent", "output_dropped_percent", "%", kNumber, 4, kMedian, kHigher,
         "Of the frames presented, those overtaken before the output showed them.",
         Output<&O::droppedPercent>()},
        {"output.latency_ms.median", "output_latency_median_ms", "ms", kNumber, 4, kMedian, kHigher,
         "Median time from a frame's tick to the output frame's ready time.",
         Output<&O::latencyMedianMs>()},
        {"output.latency_ms.p99", "output_latency_p99_ms", "ms", kNumber, 4, kMedian, kHigher,
         "99th percentile of the output's latency.", Output<&O::latencyP99Ms>()},
        {"side", "side", "", TFigureKind::Text, 0, TGather::RunOwn, kNeither,
         "The side of tamrix-sweep ab whose turn measured the run (A or B); empty otherwise.",
         WhenKnown(OwnWords<&C::side>())},
        {"started", "started", "", TFigureKind::Text, 0, TGather::RunOwn, kNeither,
         "When the turn of tamrix-sweep ab that measured the run started (UTC, ISO 8601).",
         WhenKnown(OwnWords<&C::started>())},
        // What ran on the display as the cell was set up, and the names of the remote
        // client's display and of the Wayland output.
        {"window_manager", "window_manager", "", TFigureKind::Text, 0, TGather::FirstRun, kNeither,
         "The window manager that ran as the cell was set up; empty when none or unknown.",
         Added(WordsOf<InPath, &CellPath::windowManager>())},
        {"compositor.name", "compositor", "", TFigureKind::Text, 0, TGather::FirstRun, kNeither,
         "The compositor that owned the screen's selection as the cell was set up.",
         Added(WordsOf<InCompositor, &CompositorInfo::name>())},
        {"compositor.pid", "compositor_pid", "", kCount, 0, TGather::FirstRun, kNeither,
         "That compositor's process id, where the X server tells it.",
         Added(AtMost(Of<InCompositor, &CompositorInfo::pid>(), kLargestPid))},
        {"compositor_changed", "compositor_changed", "", kFlag, 0, TGather::AnyRun, kNeither,
         "True when a compositor started, was replaced or went away during the cell in any run.",
         Added(Of<InPath, &CellPath::compositorChanged>())},
        {"client.display", "client_display", "", TFigureKind::Text, 0, TGather::FirstRun, kNeither,
         "The remote client's own X display watched (--client-display).",
         WordsOf<InClient, &ClientFigures::display>()},
        {"output.name", "output_name", "", TFigureKind::Text, 0, TGather::FirstRun, kNeither,
         "The Wayland output watched (--wayland-output).",
         WordsOf<InOutput, &OutputFigures::name>()},
        {"peak_rss_kib", "peak_rss_kib", "KiB", kCount, 0, kMedian, kHigher,
         "The program's peak resident memory, without the measuring buffers.",
         Own<&C::peakRssKib>()},
        {"measuring_kib", "measuring_kib", "KiB", kCount, 0, kMedian, kHigher,
         "Memory of the buffers that held what the cell measured.", Added(Own<&C::measuringKib>())},
        {"screen.updates_per_s", "screen_updates_per_s", "1/s", kNumber, 2, kMedian, kNeither,
         "Repaints of the screen over the paint box; null when the screen was not watched.",
         Screen<&S::updatesPerS>()},
        {"screen.shown_per_s", "shown_per_s", "1/s", kNumber, 2, kMedian, kLower,
         "Repaints of the screen that showed a new frame, read or not (those read, and those "
         "unread with a frame presented they could have shown).",
         Screen<&S::shownPerS>()},
        {"screen.repeated_per_s", "repeated_per_s", "1/s", kNumber, 2, kMedian, kNeither,
         "Read repaints of the screen that showed a frame read before again.",
         Screen<&S::repeatedPerS>()},
        {"screen.unread_per_s", "screen_unread_per_s", "1/s", kNumber, 2, kMedian, kHigher,
         "Repaints of the screen whose frame was not read.", Added(Screen<&S::unreadPerS>())},
        {"screen.dropped_percent", "dropped_percent", "%", kNumber, 4, kMedian, kHigher,
         "Of the frames presented, those provably never shown on the screen.",
         Screen<&S::droppedPercent>()},
        {"screen.interval_ms.median", "screen_interval_median_ms", "ms", kNumber, 4, kMedian,
         kNeither, "Median interval between changes of the frame shown.",
         Screen<&S::intervalMedianMs>()},
        {"screen.interval_ms.p99", "screen_interval_p99_ms", "ms", kNumber, 4, kMedian, kHigher,
         "99th percentile of the intervals between repaints that showed a new frame.",
         Screen<&S::intervalP99Ms>()},
        {"screen.latency_ms.median", "screen_latency_median_ms", "ms", kNumber, 4, kMedian, kHigher,
         "Median time from a frame's tick to the first repaint that showed it.",
         Screen<&S::latencyMedianMs>()},
        {"screen.latency_ms.p99", "screen_latency_p99_ms", "ms", kNumber, 4, kMedian, kHigher,
         "99th percentile of the screen's latency.", Screen<&S::latencyP99Ms>()},
        {"screen.read_per_s", "screen_read_per_s", "1/s", kNumber, 2, kMedian, kLower,
         "Repaints of the screen whose marker was read and showed a new frame.",
         Added(Screen<&S::readPerS>())},
        {"screen.animation_error_ms.median", "animation_error_median_ms", "ms", kNumber, 4, kMedian,
         kHigher,
         "Median, over each two successive frames shown, of the time between their ticks less "
         "the time between their showing, absolute.",
         OfWhole<InAnimationError, &AnimationError::medianMs>()},
        {"screen.animation_error_ms.p99", "animation_error_p99_ms", "ms", kNumber, 4, kMedian,
         kHigher, "99th percentile of the animation error.",
         OfWhole<InAnimationError, &AnimationError::p99Ms>()},
    };
    // How evenly the frames came: of the whole-frame copies drawn, then of the frames shown
    // on the screen (figures/frame_pacing.h); before the animation error, which closes the row.
    const auto animation = rows.end() - 2;
    // animation points at the two animation-error rows, the last two; the fourteen pacing rows,
    // drawn ones first, go in before them.
    std::vector<Row> pacing = PacingRows<InDrawnPacing>(
        "drawn_pacing.", "drawn_", "Of the whole-frame copies drawn (DAMAGE): ");
    // The shown rows reach the pacing through the screen, so setting one of them creates the
    // screen part too.
    const std::vector<Row> shown =
        PacingRows<InShownPacing>("screen.pacing.", "shown_", "Of the frames shown on the screen: ");
    pacing.insert(pacing.end(), shown.begin(), shown.end());
    // animation was taken before any change to rows, so it is still valid for this single insert.
    rows.insert(animation, pacing.begin(), pacing.end());
    std::vector<FigureInfo> table;
    // Flattens each row and its accessors into the FigureInfo the rest of the program reads.
    for (const Row& r : rows)
        table.push_back({r.name, r.column, r.unit, r.kind, r.decimals, r.gather, r.worse,
                         r.meaning, r.access.get, r.access.set, r.access.words,
                         r.access.setWords, r.access.key, r.access.part, r.access.nullable,
                         r.access.most});
    return table;
}

} // namespace

const std::vector<FigureInfo>& CellFigureTable() {
    // A function-local static: built once on the first call, with the language initialising it
    // only once even when first calls race, and kept so pointers into it stay valid.
    static const std::vector<FigureInfo> table = Table();
    return table;
}

const FigureInfo& FigureNamed(std::string_view name) {
    // A linear search in table order; the first row with the name wins, and an unknown name throws
    // std::out_of_range naming it.
    for (const FigureInfo& figure : CellFigureTable())
        if (name == figure.name)
            return figure;
    throw std::out_of_range("no figure of a cell is named \"" + std::string(name) + "\"");
}
