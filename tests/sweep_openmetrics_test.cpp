// --openmetrics: the text for a sample report (names, units, labels escaped, no series
// twice, nothing for what was not measured), and a real sweep's file checked by promtool
// and served by a real node_exporter's textfile collector on a loopback port of its own.
#include "reports/openmetrics.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// TAMRIX_SWEEP must be defined when compiling. It is the path the sweep program is run from below.
const std::string kSweep = TAMRIX_SWEEP;

// The CPU name holds quotes and a trailing backslash for escaping. Cell b copies a, then drops its
// latency and screen figures, so those samples must vanish for b alone.
SweepReport TwoCells() {
    SweepReport r;
    r.version = "1.0.0";
    r.machine.cpu = "Some \"quoted\" CPU\\";
    r.machine.display = ":7";
    r.machine.xServerProgram = "Xvfb";
    CellResult a;
    a.updateMode = "Client Forced";
    a.displayMode = "Unity";
    a.rate = 1000;
    a.seconds = 2;
    a.drawnPerS = 992.8;
    a.latencyMedianMs = 0.5;
    a.screen = ScreenFigures{};
    a.screen->droppedPercent = 25;
    CellResult b = a;
    b.updateMode = "No Refresh";
    b.latencyMedianMs.reset();
    b.screen.reset();
    r.cells = {a, b};
    return r;
}

// getline drops each newline, and the final "\n" adds no empty last line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(OpenMetrics, AFamilyPerFigureInBaseUnitsWithTheCellsLabels) {
    const std::string text = ReportOpenMetrics(TwoCells());
    EXPECT_TRUE(Has(text, "# TYPE tamrix_sweep_drawn_per_second gauge\n"));
    EXPECT_TRUE(Has(text, "tamrix_sweep_drawn_per_second{update_mode=\"client-forced\","
                          "rate=\"1000\",figure=\"unity\",display=\":7\",server=\"Xvfb\"} 992.8"));
    // ms become seconds, percent a ratio, each named as its unit.
    EXPECT_TRUE(Has(text, "# UNIT tamrix_sweep_latency_median_seconds seconds\n"));
    EXPECT_TRUE(Has(text, "tamrix_sweep_latency_median_seconds{update_mode=\"client-forced\""));
    // 0.5 ms is 0.0005 s, written in exponent form.
    EXPECT_TRUE(Has(text, "} 5e-04\n")); // 0.5 ms
    EXPECT_TRUE(Has(text, "tamrix_sweep_screen_dropped_ratio{update_mode=\"client-forced\""));
    EXPECT_TRUE(Has(text, "} 0.25\n"));
    // What a cell did not measure has no sample; a figure no cell measured, no family.
    EXPECT_FALSE(Has(text, "tamrix_sweep_latency_median_seconds{update_mode=\"no-refresh\""));
    EXPECT_FALSE(Has(text, "tamrix_sweep_viewer"));
    // Each quote becomes \" and the trailing backslash becomes \\, both inside the label's own
    // quotes.
    EXPECT_TRUE(Has(text, "cpu=\"Some \\\"quoted\\\" CPU\\\\\""));
    EXPECT_EQ(text.substr(text.size() - 6), "# EOF\n");

    std::set<std::string> series, families;
    for (const std::string& line : Lines(text)) {
        // From a "# TYPE name gauge" line, the family name runs from index 7 to the next space. A
        // second insert of the same name returns false.
        if (line.rfind("# TYPE ", 0) == 0) {
            EXPECT_TRUE(families.insert(line.substr(7, line.find(' ', 7) - 7)).second) << line;
        }
        if (line.empty() || line[0] == '#')
            continue;
        // A series is a line up to its last space, that is, the name with its labels and without
        // the value.
        EXPECT_TRUE(series.insert(line.substr(0, line.rfind(' '))).second) << line;
    }
    // More than ten distinct series shows that the loop saw real samples, not an empty text.
    EXPECT_GT(series.size(), 10u);
}

TEST(OpenMetrics, LabelValuesAreEscaped) {
    EXPECT_EQ(EscapedLabel("plain"), "plain");
    EXPECT_EQ(EscapedLabel("a\"b"), "a\\\"b");
    EXPECT_EQ(EscapedLabel("a\\b"), "a\\\\b");
    // A newline in a label value becomes the two characters backslash and n.
    EXPECT_EQ(EscapedLabel("two\nlines"), "two\\nlines");
}

// The first of three folders holding the program wins. With no match, the test below skips.
std::optional<std::string> Program(const std::string& name) {
    for (const char* folder : {"/usr/bin/", "/usr/sbin/", "/bin/"})
        if (std::filesystem::exists(folder + name))
            return folder + name;
    return std::nullopt;
}

// A loopback port free when asked; the collector takes it next.
int FreePort() {
    // sin_port is left zero, so bind lets the kernel choose a port and getsockname reads it back.
    // The socket is then closed so the exporter can bind the same port.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

// GET path from the loopback port; nothing when no one answers.
std::optional<std::string> Get(int port, const std::string& path) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return std::nullopt;
    }
    // HTTP/1.0 makes the server close the connection after its answer, which ends the read loop at
    // end of file.
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    // A short write is treated like no answer.
    if (write(fd, request.data(), request.size()) != ssize_t(request.size())) {
        close(fd);
        return std::nullopt;
    }
    std::string answer;
    char buffer[65536];
    // read returns 0 at close and -1 on error, and both stop the loop. The answer keeps its status
    // line and headers.
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        answer.append(buffer, size_t(n));
    close(fd);
    return answer;
}

TEST(SweepOpenMetrics, ARealSweepsFileIsCheckedAndCollected) {
    const std::optional<std::string> promtool = Program("promtool");
    const std::optional<std::string> exporter = Program("prometheus-node-exporter");
    if (!promtool || !exporter)
        GTEST_SKIP() << "needs Debian's prometheus and prometheus-node-exporter packages";
    const TempFolder folder;
    const auto everything = Environment([](const std::string&) { return true; });
    std::filesystem::create_directory(folder / "textfile");
    const std::string file = folder / "textfile/tamrix.prom";
    // Two modes at one rate for one second keep the run short. The file is written straight into
    // the folder the collector will read.
    Child sweep({kSweep, "--xvfb", "--modes=Client Forced,No Refresh", "--rates=100",
                 "--seconds=1", "--warmup=0.3", "--openmetrics=" + file},
                everything);
    ASSERT_EQ(sweep.Wait(180000), 0) << sweep.Errors();
    // Written whole: no temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "textfile"),
                            std::filesystem::directory_iterator()),
              1);

    // promtool reads the metrics on standard input, so the shell redirects the file. The program
    // and the file come in as $0 and $1 rather than being spliced into the command, so their paths
    // need no quoting.
    Child check({"/bin/sh", "-c", "exec \"$0\" check metrics < \"$1\"", *promtool, file},
                everything);
    EXPECT_EQ(check.Wait(60000), 0) << check.Output() << check.Errors();

    const int port = FreePort();
    // The default collectors are disabled, so only the textfile collector reads the sweep's
    // folder.
    Child collector({*exporter, "--collector.disable-defaults", "--collector.textfile",
                     "--collector.textfile.directory=" + folder / "textfile",
                     "--web.listen-address=127.0.0.1:" + std::to_string(port)},
                    everything);
    std::optional<std::string> metrics;
    // A deadline only a hang reaches.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polling every 50 ms stops at the first answer, at the deadline, or once Wait(0) no longer
    // returns -1, that is, once the exporter has exited.
    while (!(metrics = Get(port, "/metrics")) && std::chrono::steady_clock::now() < deadline &&
           collector.Wait(0) == -1)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(metrics) << collector.Errors();
    EXPECT_TRUE(Has(*metrics, " 200 OK")) << metrics->substr(0, 200);
    // A scrape error of 0 means the collector parsed the sweep's file.
    EXPECT_TRUE(Has(*metrics, "\nnode_textfile_scrape_error 0\n")) << collector.Errors();
    EXPECT_TRUE(Has(*metrics, "tamrix_sweep_drawn_per_second{display=\"")) << *metrics;
    EXPECT_TRUE(Has(*metrics, "tamrix_sweep_info{"));
    // node_exporter logs a series given twice and still answers: its log must not.
    EXPECT_FALSE(Has(collector.Errors(), "collected before")) << collector.Errors();
}

} // namespace
