// The sweep's pages as people get them: a short sweep on a real X server writes its
// Markdown, its HTML page and its plot, and headless Chromium loads the page.
#include "support/child_process.h"
#include "support/temp_folder.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kSweep = TAMRIX_SWEEP;
const std::string kChromium = "/usr/bin/chromium";
constexpr int kCells = 4;
constexpr int kSweepDeadlineMs = 120000, kBrowserDeadlineMs = 120000; // only a hang reaches them
using Json = nlohmann::json;

std::vector<std::string> Everything() {
    return Environment([](const std::string&) { return true; });
}

// A PNG's pixels, decoded by Cairo.
class Picture {
public:
    explicit Picture(const std::string& path)
        : m_surface(cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy) {}
    bool Loaded() const { return cairo_surface_status(m_surface.get()) == CAIRO_STATUS_SUCCESS; }
    int Width() const { return cairo_image_surface_get_width(m_surface.get()); }
    int Height() const { return cairo_image_surface_get_height(m_surface.get()); }
    // The pixels in [x0, x1) × [y0, y1) that the test accepts.
    int Count(int x0, int y0, int x1, int y1, const std::function<bool(int, int, int)>& rgb) const {
        cairo_surface_flush(m_surface.get());
        const unsigned char* data = cairo_image_surface_get_data(m_surface.get());
        const int stride = cairo_image_surface_get_stride(m_surface.get());
        int count = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, Height()); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, Width()); ++x) {
                const uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x);
                count += rgb(int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF));
            }
        return count;
    }
    int CountAll(const std::function<bool(int, int, int)>& rgb) const {
        return Count(0, 0, Width(), Height(), rgb);
    }

private:
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> m_surface;
};

// Near a colour of the plot's (0-1 components, as the plot gives them).
std::function<bool(int, int, int)> Near(double r, double g, double b) {
    return [=](int pr, int pg, int pb) {
        return std::abs(pr - r * 255) < 40 && std::abs(pg - g * 255) < 40 &&
               std::abs(pb - b * 255) < 40;
    };
}
const auto kFirstSeries = Near(0.12, 0.47, 0.71), kSecondSeries = Near(1.0, 0.50, 0.05);
const auto kEitherSeries = [](int r, int g, int b) {
    return kFirstSeries(r, g, b) || kSecondSeries(r, g, b);
};
const auto kDark = [](int r, int g, int b) { return r + g + b < 300; };
// The dashed line's grey, however its edges blend with the white.
const auto kGrey = [](int r, int g, int b) {
    return std::abs(r - g) < 8 && std::abs(g - b) < 8 && r >= 120 && r <= 225;
};
const auto kNotWhite = [](int r, int g, int b) { return r + g + b < 3 * 245; };

// What headless Chromium made of a page: its DOM after loading, what it logged (console
// messages among it) and every request made on the page's behalf, from its network log.
struct Loaded {
    int status = -1;
    std::string dom, log;
    std::vector<std::string> pageRequests;
    std::vector<std::string> ConsoleMessages() const {
        std::vector<std::string> messages;
        std::istringstream in(log);
        for (std::string line; std::getline(in, line);)
            if (line.find(":CONSOLE") != std::string::npos)
                messages.push_back(line);
        return messages;
    }
};

// The browser on a profile of its own, quiet about what it does for itself.
std::vector<std::string> BrowserArgs(const TempFolder& profile,
                                     const std::vector<std::string>& more) {
    std::vector<std::string> args = {kChromium,
                                     "--headless",
                                     "--no-sandbox",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile.path};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The browser's own requests (updates, accounts) are not the page's: only requests with
// the page's file origin in their network isolation key count.
std::vector<std::string> PageRequests(const std::string& netLogPath) {
    const Json log = Json::parse(Child::Contents(netLogPath));
    const int start = log.at("constants").at("logEventTypes").at("URL_REQUEST_START_JOB");
    std::vector<std::string> urls;
    for (const Json& event : log.at("events"))
        if (event.value("type", -1) == start && event.contains("params") &&
            event["params"].value("network_isolation_key", "").find("file://") != std::string::npos)
            urls.push_back(event["params"].value("url", ""));
    return urls;
}

Loaded Load(const std::string& page) {
    const TempFolder profile;
    Child browser(BrowserArgs(profile, {"--enable-logging=stderr", "--v=0",
                                        "--log-net-log=" + profile / "net.json", "--dump-dom",
                                        "file://" + page}),
                  Everything());
    Loaded loaded;
    loaded.status = browser.Wait(kBrowserDeadlineMs);
    loaded.dom = browser.Output();
    loaded.log = browser.Errors();
    if (loaded.status == 0)
        loaded.pageRequests = PageRequests(profile / "net.json");
    return loaded;
}

int Screenshot(const std::string& page, const std::string& png) {
    const TempFolder profile;
    Child browser(BrowserArgs(profile, {"--screenshot=" + png, "--window-size=1000,1600",
                                        "--hide-scrollbars", "file://" + page}),
                  Everything());
    return browser.Wait(kBrowserDeadlineMs);
}

size_t Count(const std::string& text, const std::regex& pattern) {
    return size_t(std::distance(std::sregex_iterator(text.begin(), text.end(), pattern),
                                std::sregex_iterator()));
}

class SweepPages : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new TempFolder;
        Child sweep({kSweep, "--modes=Client Forced,No Refresh", "--rates=1,10", "--seconds=0.3",
                     "--warmup=0", "--markdown=" + *folder / "run.md",
                     "--html=" + *folder / "run.html", "--plot=" + *folder / "run.png"},
                    Everything());
        status = sweep.Wait(kSweepDeadlineMs);
        errors = sweep.Errors();
    }
    static void TearDownTestSuite() { delete folder; }
    static TempFolder* folder;
    static int status;
    static std::string errors;
};
TempFolder* SweepPages::folder = nullptr;
int SweepPages::status = -1;
std::string SweepPages::errors;

TEST_F(SweepPages, MarkdownHasARowPerCell) {
    ASSERT_EQ(status, 0) << errors;
    std::istringstream in(Child::Contents(*folder / "run.md"));
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("| ", 0) == 0)
            rows.push_back(line);
    ASSERT_EQ(rows.size(), 2u + kCells);
    EXPECT_EQ(rows[0].rfind("| update mode | figure | rate |", 0), 0u) << rows[0];
    EXPECT_TRUE(std::regex_match(rows[1], std::regex("(\\| :?-{3,}:? )+\\|"))) << rows[1];
    EXPECT_EQ(rows[2].rfind("| Client Forced | Unity | 1 |", 0), 0u) << rows[2];
    EXPECT_EQ(rows[5].rfind("| No Refresh | Unity | 10 |", 0), 0u) << rows[5];
}

// The picture's layout: the histogram's box and the legend as the plot places them.
constexpr int kHistogramLeft = 80, kHistogramTop = 500, kHistogramRight = 660,
              kHistogramBottom = 660, kLegendX = 684, kLegendY = 80, kLegendRow = 20;

TEST_F(SweepPages, PlotNumbersTheCountAxisClearsThePeakAndExplainsTheDashes) {
    ASSERT_EQ(status, 0) << errors;
    const Picture plot(*folder / "run.png");
    ASSERT_TRUE(plot.Loaded());
    // Numbers left of the histogram: its count axis.
    EXPECT_GT(plot.Count(30, kHistogramTop - 5, kHistogramLeft - 2, kHistogramBottom + 5, kDark),
              20);
    // The bars stay clear of the box's top (a later series may cover an earlier one).
    const int inside = plot.Count(kHistogramLeft + 2, kHistogramTop + 2, kHistogramRight - 2,
                                  kHistogramBottom - 2, kEitherSeries);
    EXPECT_GT(inside, 10);
    EXPECT_EQ(plot.Count(kHistogramLeft + 2, kHistogramTop + 1, kHistogramRight - 2,
                         kHistogramTop + 6, kEitherSeries),
              0);
    // Below the two series' entries, the dashed grey line's own, with its words.
    const int entry = kLegendY + 2 * kLegendRow;
    EXPECT_GT(plot.Count(kLegendX, entry - 8, kLegendX + 15, entry, kGrey), 4);
    EXPECT_GT(plot.Count(kLegendX + 20, entry - 12, kLegendX + 150, entry + 4, kDark), 30);
}

TEST_F(SweepPages, ChromiumLoadsThePageWithoutErrorsOrRequests) {
    ASSERT_EQ(status, 0) << errors;
    const Loaded page = Load(*folder / "run.html");
    ASSERT_EQ(page.status, 0) << page.log;
    EXPECT_EQ(page.ConsoleMessages(), std::vector<std::string>{}) << page.log;
    EXPECT_EQ(page.pageRequests, std::vector<std::string>{});
    // The DOM the browser built: the plot inline, a row per cell, no link outside.
    EXPECT_EQ(Count(page.dom, std::regex("<svg[^>]*>")), 1u);
    const size_t table = page.dom.find("<table id=\"cells\">");
    const size_t body = page.dom.find("<tbody>", table), end = page.dom.find("</tbody>", body);
    ASSERT_NE(table, std::string::npos) << page.dom;
    ASSERT_LT(body, end) << page.dom;
    const std::string rows = page.dom.substr(body, end - body);
    EXPECT_EQ(Count(rows, std::regex("<tr>")), size_t(kCells));
    for (const char* cell : {"<td>Client Forced</td><td>Unity</td><td class=\"right\">1</td>",
                             "<td>No Refresh</td><td>Unity</td><td class=\"right\">10</td>"})
        EXPECT_NE(rows.find(cell), std::string::npos) << cell;
    EXPECT_EQ(Count(page.dom, std::regex("(src|href)=\"https?:")), 0u);
    EXPECT_EQ(Count(page.dom, std::regex("<script")), 0u);
}

// The page's frame plots from the sweep's own frames: a panel per cell, its words as text.
TEST_F(SweepPages, ThePageShowsEachCellsFramesAsText) {
    ASSERT_EQ(status, 0) << errors;
    const std::string page = Child::Contents(*folder / "run.html");
    for (const char* cell : {"Client Forced, Unity, 1/s", "Client Forced, Unity, 10/s",
                             "No Refresh, Unity, 1/s", "No Refresh, Unity, 10/s"})
        EXPECT_NE(page.find(std::string(">frame time, ms: ") + cell + "</text>"), std::string::npos)
            << cell;
    EXPECT_NE(page.find(">tick to screen, ms (count, logarithmic)</text>"), std::string::npos);
    EXPECT_EQ(Count(page, std::regex("<path")), 0u) << "words drawn as outlines";
}

// Two small sweeps on servers of their own, compared into a page.
class ComparePage : public testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new TempFolder;
        for (const char* side : {"old", "new"}) {
            Child sweep({kSweep, "--xvfb", "--modes=Client Forced,No Refresh", "--rates=10,100",
                         "--seconds=0.3", "--warmup=0",
                         "--json=" + *folder / (std::string(side) + ".json")},
                        Everything());
            sweeps.push_back(sweep.Wait(kSweepDeadlineMs));
            errors += sweep.Errors();
        }
        Child compare({kSweep, "compare", *folder / "old.json", *folder / "new.json",
                       "--html=" + *folder / "compare.html"},
                      Everything());
        status = compare.Wait(kSweepDeadlineMs);
        table = compare.Output();
        errors += compare.Errors();
    }
    static void TearDownTestSuite() { delete folder; }
    static TempFolder* folder;
    static std::vector<int> sweeps;
    static int status;
    static std::string table, errors;
};
TempFolder* ComparePage::folder = nullptr;
std::vector<int> ComparePage::sweeps;
int ComparePage::status = -1;
std::string ComparePage::table, ComparePage::errors;

TEST_F(ComparePage, HoldsTheVerdictsAndBothReportsSeries) {
    ASSERT_EQ(sweeps, (std::vector<int>{0, 0})) << errors;
    ASSERT_TRUE(status == 0 || status == 1) << errors; // flagged or not, the page is written
    const std::string page = Child::Contents(*folder / "compare.html");
    const std::smatch count = [&] {
        std::smatch m;
        std::regex_search(page, m, std::regex("<p id=\"verdict\"><strong>([0-4]) of 4 cells flagged"));
        return m;
    }();
    ASSERT_FALSE(count.empty()) << page;
    // The table's count is the page's.
    EXPECT_EQ(table.rfind(count[1].str() + " of 4 cells flagged", 0), 0u) << table;
    const size_t body = page.find("<tbody>"), end = page.find("</tbody>");
    ASSERT_LT(body, end) << page;
    const std::string rows = page.substr(body, end - body);
    EXPECT_EQ(Count(rows, std::regex("<tr>")), 4u);
    // Each row opens with its verdict: "-" or what was flagged or left unknown.
    EXPECT_EQ(Count(rows, std::regex("<tr><td>(-|[a-z][^<]*)</td><td>(Client Forced|No Refresh)"
                                     "</td><td>Unity</td>")),
              4u)
        << rows;
    // Both reports' drawn shares, then their latencies: each mode solid (old) and dashed (new);
    // No Refresh draws nothing, so it has a share of 0 and no latency.
    const size_t latency = page.find("<figure id=\"latency\">");
    ASSERT_NE(latency, std::string::npos) << page;
    const std::string line = "<polyline[^>]*stroke=\"#(1f78b5|ff800d)\" stroke-width=\"2\"";
    for (const auto& [part, modes] :
         {std::pair{page.substr(0, latency), 2u}, std::pair{page.substr(latency), 1u}}) {
        EXPECT_EQ(Count(part, std::regex(line + "/>")), modes) << part;
        EXPECT_EQ(Count(part, std::regex(line + " stroke-dasharray=\"7,4\"/>")), modes) << part;
    }
    EXPECT_NE(page.find(">old</text>"), std::string::npos);
    EXPECT_NE(page.find(">new</text>"), std::string::npos);
    EXPECT_NE(page.find("<ul id=\"notes\">"), std::string::npos);
}

TEST_F(ComparePage, ChromiumLoadsItWithoutErrorsOrRequestsAndDrawsBothSeries) {
    ASSERT_EQ(sweeps, (std::vector<int>{0, 0})) << errors;
    const Loaded page = Load(*folder / "compare.html");
    ASSERT_EQ(page.status, 0) << page.log;
    EXPECT_EQ(page.ConsoleMessages(), std::vector<std::string>{}) << page.log;
    EXPECT_EQ(page.pageRequests, std::vector<std::string>{});
    EXPECT_NE(page.dom.find("cells flagged</strong>"), std::string::npos) << page.dom;
    const std::string png = *folder / "compare.png";
    ASSERT_EQ(Screenshot(*folder / "compare.html", png), 0);
    const Picture shot(png);
    ASSERT_TRUE(shot.Loaded());
    EXPECT_GT(shot.CountAll(kFirstSeries), 200);
    EXPECT_GT(shot.CountAll(kSecondSeries), 200);
}

TEST(SweepPagesUsage, APageThatCannotBeWrittenStopsTheSweepBeforeItStarts) {
    for (const char* option : {"--markdown=", "--html="}) {
        Child sweep({kSweep, "--rates=10", std::string(option) + "/nonexistent/folder/page"},
                    Everything());
        EXPECT_EQ(sweep.Wait(kSweepDeadlineMs), 2) << option;
        const std::string errors = sweep.Errors();
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_NE(errors.find("/nonexistent/folder/page"), std::string::npos) << errors;
        EXPECT_EQ(sweep.Output(), "") << option;
    }
}

// The checks above would pass on a browser that reported nothing: a page that logs to the
// console and fetches an image shows that both are seen.
TEST(Browser, SeesConsoleMessagesAndThePagesRequests) {
    const TempFolder folder;
    const std::string page = folder / "noisy.html";
    std::ofstream(page) << "<!DOCTYPE html><html><head><title>noisy</title></head><body>"
                           "<script>console.error('noisy page');</script>"
                           "<img src=\"http://example.com/picture.png\"></body></html>";
    const Loaded loaded = Load(page);
    ASSERT_EQ(loaded.status, 0) << loaded.log;
    ASSERT_EQ(loaded.ConsoleMessages().size(), 1u) << loaded.log;
    EXPECT_NE(loaded.ConsoleMessages()[0].find("noisy page"), std::string::npos);
    EXPECT_EQ(loaded.pageRequests, std::vector<std::string>{"http://example.com/picture.png"});
}

TEST_F(SweepPages, ChromiumShowsThePlot) {
    ASSERT_EQ(status, 0) << errors;
    const std::string png = *folder / "shot.png";
    ASSERT_EQ(Screenshot(*folder / "run.html", png), 0);
    const Picture shot(png);
    ASSERT_TRUE(shot.Loaded());
    EXPECT_EQ(shot.Width(), 1000);
    const int pixels = shot.Width() * shot.Height();
    EXPECT_GT(shot.CountAll(kNotWhite), pixels / 100); // not blank
    // Both series' lines and dots, drawn by the browser from the inline SVG.
    EXPECT_GT(shot.CountAll(kFirstSeries), 200);
    EXPECT_GT(shot.CountAll(kSecondSeries), 200);
}

} // namespace
