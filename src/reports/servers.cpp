/*
 * Compares the sweeps of several X servers in two forms: a text table and a two-plot vector
 * picture. The table keeps each server's cells at that server's highest rate, plus rows for what
 * its viewer, client or Wayland output saw. DrawServersPlot draws a title, then a log-log plot of
 * frames drawn against the rate asked in "Client Forced", then bars of latency per update mode,
 * then a legend. Series colour i marks the i-th server in both plots and the legend, so the order
 * of servers ties them together.
 */
#include "reports/servers.h"

#include "reports/axis_ticks.h"
#include "reports/plot_canvas.h"
#include "reports/vector_picture.h"
#include "reports/text_table.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kWidth = 860, kHeight = 760;
// The usable plot width is 860 - 80 - 200 = 580. The 200 on the right leaves room for the legend,
// drawn at kWidth - kRight + 24.
constexpr double kLeft = 80, kRight = 200;
// Only cells of this update mode enter the rates plot.
const char* const kDirectMode = "Client Forced";

int HighestRate(const SweepReport& report) {
    // A report with no cells gives 0.
    int rate = 0;
    for (const CellResult& c : report.cells)
        rate = std::max(rate, c.rate);
    return rate;
}

std::vector<std::string> ModesOf(const std::vector<ServerReport>& servers) {
    // Modes are kept in first-seen order across all servers, which sets the order of the bar
    // groups.
    std::vector<std::string> modes;
    for (const ServerReport& s : servers)
        for (const CellResult& c : s.report.cells)
            if (std::find(modes.begin(), modes.end(), c.updateMode) == modes.end())
                modes.push_back(c.updateMode);
    return modes;
}

std::vector<std::string> Labels(const std::vector<ServerReport>& servers) {
    std::vector<std::string> labels;
    for (const ServerReport& s : servers)
        labels.push_back(s.server);
    return labels;
}

// The decades around the rates measured and the frames drawn, the floor half the lowest.
LogLogAxes DirectAxes(const std::vector<ServerReport>& servers, const PlotBox& box) {
    // low is the lowest positive rate asked, and high the largest rate or drawn count. Without any
    // such cell, the ticks span 1 to 10.
    double low = 0, high = 0;
    for (const ServerReport& s : servers)
        for (const CellResult& c : s.report.cells)
            if (c.updateMode == kDirectMode && c.rate > 0) {
                low = low == 0 ? c.rate : std::min(low, double(c.rate));
                high = std::max({high, double(c.rate), c.drawnPerS.value_or(0)});
            }
    const std::vector<double> decades = DecadeTicks(low > 0 ? low : 1, high > 0 ? high : 10);
    return {box, decades.front(), decades.back(), decades.front() / 2};
}

constexpr PlotColour kGrid{0.85, 0.85, 0.85};
const PictureStroke kFrameStroke{{0.2, 0.2, 0.2}, 1};
constexpr double kTickSize = 11, kLabelSize = 12;

void DrawDirectRates(VectorPicture& picture, const std::vector<ServerReport>& servers,
                     const PlotBox& box) {
    const LogLogAxes axes = DirectAxes(servers, box);
    // The 1.001 lets the last decade through even when repeated multiplying by 10 overshoots it
    // slightly.
    for (double decade = axes.low; decade <= axes.high * 1.001; decade *= 10) {
        picture.Line({{axes.X(decade), box.top}, {axes.X(decade), box.top + box.height}}, {kGrid, 1});
        picture.Line({{box.left, axes.Y(decade)}, {box.left + box.width, axes.Y(decade)}}, {kGrid, 1});
        picture.Text({axes.X(decade), box.top + box.height + 15}, PlotNumber(decade), kTickSize, 0.5);
        picture.Text({box.left - 6, axes.Y(decade) + 4}, PlotNumber(decade), kTickSize, 1);
    }
    for (size_t i = 0; i < servers.size(); ++i) {
        std::vector<PicturePoint> points;
        for (const CellResult& cell : servers[i].report.cells)
            if (cell.updateMode == kDirectMode && cell.drawnPerS)
                points.push_back({axes.X(cell.rate), axes.Y(*cell.drawnPerS)});
        // Each server gets its line and its colour by index, even when it has no points.
        picture.Line(std::move(points), {SeriesColour(i), 2});
    }
    picture.Text({box.left, box.top - 8},
                 std::string("frames drawn per second in \"") + kDirectMode + "\"", kLabelSize);
    picture.Text({box.left + box.width / 2, box.top + box.height + 32},
                 "frame rate asked for (per second)", kLabelSize, 0.5);
    picture.Outline(box, kFrameStroke);
}

// Bars of the median latency per server, grouped by update mode; a line up to the p99.
void DrawLatency(VectorPicture& picture, const std::vector<ServerReport>& servers,
                 const std::vector<std::string>& modes, const PlotBox& box) {
    // top starts at 0.1 so the axis keeps a height when no p99 is known. It then becomes the last
    // round tick, so bar heights scale to the axis end.
    double top = 0.1;
    for (const ServerReport& s : servers)
        for (const CellResult& c : s.report.cells)
            if (c.rate == HighestRate(s.report) && c.latencyP99Ms)
                top = std::max(top, *c.latencyP99Ms);
    const std::vector<double> ticks = RoundTicks(0, top, 4);
    top = ticks.back();
    // Each mode gets one group, and 80 % of the group is split among the servers. The max guards
    // against dividing by zero. With 580 wide, 2 modes and 3 servers, a group is 290 and a bar
    // slot about 77.3.
    const double group = box.width / double(std::max<size_t>(modes.size(), 1));
    const double bar = group * 0.8 / double(std::max<size_t>(servers.size(), 1));
    // Maps 0 to the box's bottom and top to its top.
    const auto y = [&](double v) { return box.top + box.height - v / top * box.height; };
    for (const double tick : ticks) {
        picture.Line({{box.left, y(tick)}, {box.left + box.width, y(tick)}}, {kGrid, 1});
        picture.Text({box.left - 6, y(tick) + 4}, PlotNumber(tick), kTickSize, 1);
    }
    for (size_t m = 0; m < modes.size(); ++m) {
        for (size_t i = 0; i < servers.size(); ++i) {
            const SweepReport& r = servers[i].report;
            const auto cell = std::find_if(r.cells.begin(), r.cells.end(), [&](const CellResult& c) {
                return c.updateMode == modes[m] && c.rate == HighestRate(r);
            });
            // A server without that mode at its highest rate, or without a median, leaves its slot
            // empty.
            if (cell == r.cells.end() || !cell->latencyMedianMs)
                continue;
            // The 10 % margin at the group's left centres the 80 % of bars.
            const double left = box.left + group * double(m) + group * 0.1 + bar * double(i);
            const double median = y(*cell->latencyMedianMs);
            // The bar fills 90 % of its slot, and the p99 line rises from the bar's top at the
            // slot's 45 % point, the bar's middle.
            picture.Rect({left, median, bar * 0.9, box.top + box.height - median}, SeriesColour(i));
            if (cell->latencyP99Ms)
                picture.Line({{left + bar * 0.45, median}, {left + bar * 0.45, y(*cell->latencyP99Ms)}},
                             kFrameStroke);
        }
        picture.Text({box.left + group * (double(m) + 0.5), box.top + box.height + 15}, modes[m],
                     kTickSize, 0.5);
    }
    picture.Text({box.left, box.top - 8},
                 "tick to drawn copy at the highest rate, ms (bar: median, line: p99)", kLabelSize);
    picture.Outline(box, kFrameStroke);
}

} // namespace

std::string ServersTable(const std::vector<ServerReport>& servers) {
    TextTable table({"X server", "update mode", "rate", "drawn/s", "shown/s", "p99 interval ms",
                     "latency p50 ms", "program µs/frame", "server µs/frame"});
    for (const ServerReport& s : servers) {
        // Each server keeps only the cells at its own highest rate, so servers swept to different
        // rates are compared at different rates.
        const int rate = HighestRate(s.report);
        for (const CellResult& c : s.report.cells)
            if (c.rate == rate)
                table.Add({s.server, c.updateMode, std::to_string(c.rate), OrDash(c.drawnPerS, 1),
                           c.screen ? Figure(c.screen->shownPerS, 1) : "-",
                           c.intervalMs ? Figure(c.intervalMs->p99, 3) : "-",
                           OrDash(c.latencyMedianMs, 3), OrDash(c.cpuProgramUs, 1),
                           OrDash(c.cpuXServerUs, 1)});
        // What was seen past the X server, shown there and how late: by the sweep's own VNC
        // viewer (--viewer), on a remote client's screen (--client-display), at a Wayland
        // compositor's output (--wayland-output).
        using Seen = std::optional<std::pair<std::optional<double>, std::optional<double>>>;
        // Adds a row for each cell at that rate that has a reading at that destination. Only
        // shown/s and the median latency are known there, so every other figure reads "-".
        const auto past = [&](const std::string& where, Seen (*seen)(const CellResult&)) {
            for (const CellResult& c : s.report.cells)
                if (const Seen shown = c.rate == rate ? seen(c) : std::nullopt)
                    table.Add({s.server + ", " + where, c.updateMode, std::to_string(c.rate), "-",
                               OrDash(shown->first, 1), "-", OrDash(shown->second, 3), "-", "-"});
        };
        past("at its viewer", [](const CellResult& c) -> Seen {
            return c.viewer ? Seen({c.viewer->shownPerS, c.viewer->latencyMedianMs}) : std::nullopt;
        });
        past("at its client", [](const CellResult& c) -> Seen {
            return c.client ? Seen({c.client->shownPerS, c.client->latencyMedianMs}) : std::nullopt;
        });
        past("at the output", [](const CellResult& c) -> Seen {
            return c.output ? Seen({c.output->shownPerS, c.output->latencyMedianMs}) : std::nullopt;
        });
    }
    return table.Render();
}

void DrawServersPlot(const std::vector<ServerReport>& servers, const std::string& path) {
    VectorPicture picture(kWidth, kHeight);
    picture.Text({kLeft, 26}, "Tamrix Display: display paths compared", 15);
    // The rates plot takes y 60 to 400 and the latency plot 480 to 700, leaving room between them
    // for the rate axis labels.
    const double width = kWidth - kLeft - kRight;
    DrawDirectRates(picture, servers, {kLeft, 60, width, 340});
    DrawLatency(picture, servers, ModesOf(servers), {kLeft, 480, width, 220});
    PictureLegend(picture, Labels(servers), kWidth - kRight + 24, 80);
    picture.WriteTo(path);
}
