// tamrix-sweep with --wayland-output against a real headless sway (wlroots, its pixman
// renderer, no GPU) of the test's own, the window on sway's own Xwayland; and the option's
// refusals: no Wayland display, a compositor without the capture protocol (weston), an
// output that is not there. sway refuses to run as root: as root the test runs it, and the
// sweep beside it, as the unprivileged user nobody. Skipped where sway, Xwayland or that
// user is missing.
#include "support/child_process.h"
#include "support/private_server.h"
#include "support/sweep_checks.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string kSweep = TAMRIX_SWEEP;
const char* const kSway = "/usr/bin/sway";
const char* const kXwayland = "/usr/bin/Xwayland";
const char* const kWeston = "/usr/bin/weston";
const char* const kSetpriv = "/usr/bin/setpriv";
const char* const kUser = "nobody";
using Json = nlohmann::json;

#define SKIP_WITHOUT(program, package)                                                             \
    if (access(program, X_OK) != 0)                                                                \
    GTEST_SKIP() << program << " is not installed (Debian's " package ")"

std::string Read(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// A Wayland socket's name in folder, once the compositor has made it.
std::string SocketIn(const std::string& folder, const std::string& prefix) {
    std::string found;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.rfind(prefix, 0) == 0 && name.find('.') == std::string::npos)
                found = name;
        }
        closedir(dir);
    }
    return found;
}

// Programs run as the unprivileged user when the test is root, in a folder it owns.
class Unprivileged {
public:
    Unprivileged() {
        if (geteuid() != 0)
            return;
        const passwd* user = getpwnam(kUser);
        if (!user) {
            missing = std::string("no user ") + kUser + " to run sway as";
            return;
        }
        m_uid = user->pw_uid;
        m_gid = user->pw_gid;
    }
    std::optional<std::string> missing;
    void Own(const std::string& path) const {
        if (m_uid && chown(path.c_str(), *m_uid, m_gid) != 0)
            ADD_FAILURE() << "cannot give " << path << " to " << kUser;
    }
    std::vector<std::string> Argv(std::vector<std::string> argv) const {
        if (!m_uid)
            return argv;
        std::vector<std::string> as{kSetpriv, "--reuid=" + std::to_string(*m_uid),
                                    "--regid=" + std::to_string(m_gid), "--clear-groups"};
        as.insert(as.end(), argv.begin(), argv.end());
        return as;
    }

private:
    std::optional<uid_t> m_uid;
    gid_t m_gid = 0;
};

// A sanitizer's settings with the suppressions file they name copied into runtime: the
// tree may lie in a folder the unprivileged user cannot enter, and a sanitizer that
// cannot read the file fails the program.
std::string ReadableSuppressions(const std::string& entry, const std::string& runtime) {
    const std::string key = "suppressions=";
    const size_t at = entry.find(key);
    if (at == std::string::npos)
        return entry;
    const size_t from = at + key.size(), end = std::min(entry.find(':', from), entry.size());
    // One per sanitizer: LSAN_OPTIONS's is lsan.supp.
    std::string name = entry.substr(0, entry.find('_'));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    const std::string copy = runtime + "/" + name + ".supp";
    std::filesystem::copy_file(entry.substr(from, end - from), copy,
                               std::filesystem::copy_options::overwrite_existing);
    chmod(copy.c_str(), 0644);
    return entry.substr(0, from) + copy + entry.substr(end);
}

// The environment of a program of the Wayland session in runtime: a few variables only,
// and the sanitizers' settings where the test has them.
std::vector<std::string> SessionEnvironment(const std::string& runtime,
                                            const std::vector<std::string>& more = {}) {
    std::vector<std::string> environment = Environment([](const std::string& entry) {
        for (const char* keep : {"PATH=", "ASAN_OPTIONS=", "UBSAN_OPTIONS=", "LSAN_OPTIONS="})
            if (entry.rfind(keep, 0) == 0)
                return true;
        return false;
    });
    for (std::string& entry : environment)
        entry = ReadableSuppressions(entry, runtime);
    environment.push_back("HOME=" + runtime);
    environment.push_back("XDG_RUNTIME_DIR=" + runtime);
    environment.insert(environment.end(), more.begin(), more.end());
    return environment;
}

// A headless sway of the test's own with its Xwayland, both found from its runtime folder:
// the Wayland socket it made there, and the X display it gave its children.
struct HeadlessSway {
    explicit HeadlessSway(const Unprivileged& as) : as(as) {
        chmod(runtime.path.c_str(), 0700);
        as.Own(runtime.path);
        const std::string config = runtime / "config", display = runtime / "x-display";
        // Floating: a tiled window is resized as it maps, and a cell resized leaves out
        // the figures this test compares the output's with.
        std::ofstream(config) << "xwayland enable\n"
                              << "for_window [shell=\"xwayland\"] floating enable\n"
                              << "exec sh -c 'echo \"$DISPLAY\" > " << display << "'\n";
        as.Own(config);
        // The sweep, where the unprivileged user can run it whatever folder it was built in.
        sweep = runtime / "tamrix-sweep";
        std::system(("cp '" + kSweep + "' '" + sweep + "'").c_str());
        compositor = std::make_unique<Child>(
            as.Argv({kSway, "-c", config}),
            SessionEnvironment(runtime.path, {"WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
                                              "WLR_LIBINPUT_NO_DEVICES=1"}));
        WaitFor([&] {
            return (!SocketIn(runtime.path, "wayland-").empty() && !Read(display).empty()) ||
                   compositor->Wait(1) >= 0;
        });
        socket = SocketIn(runtime.path, "wayland-");
        xDisplay = Read(display);
    }
    ~HeadlessSway() {
        kill(compositor->pid, SIGTERM);
        compositor->Wait(30000);
    }
    bool Started() const { return !socket.empty() && !xDisplay.empty(); }
    std::vector<std::string> Environment() const {
        return SessionEnvironment(runtime.path, {"WAYLAND_DISPLAY=" + socket});
    }
    const Unprivileged& as;
    TempFolder runtime;
    std::string sweep, socket, xDisplay;
    std::unique_ptr<Child> compositor;
};

#define START_SWAY(name)                                                                           \
    SKIP_WITHOUT(kSway, "sway");                                                                   \
    SKIP_WITHOUT(kXwayland, "xwayland");                                                           \
    const Unprivileged user;                                                                       \
    if (user.missing)                                                                              \
        GTEST_SKIP() << *user.missing;                                                             \
    const HeadlessSway name(user);                                                                 \
    ASSERT_TRUE(name.Started()) << name.compositor->Errors()

TEST(SweepWayland, ACellIsCountedAtTheOutput) {
    START_SWAY(sway);
    const TempFolder out;
    user.Own(out.path);
    Child sweep(user.Argv({sway.sweep, "--display=" + sway.xDisplay, "--wayland-output",
                           "--modes=Client Forced,No Refresh", "--rates=100", "--seconds=2",
                           "--warmup=1", "--json=" + out / "run.json"}),
                sway.Environment());
    ASSERT_EQ(sweep.Wait(kServerDeadlineS * 1000), 0) << sweep.Errors();
    const Json report = Json::parse(Child::Contents(out / "run.json"));
    ASSERT_EQ(report["cells"].size(), 2u);
    EXPECT_EQ(report["machine"]["wayland_output"].get<std::string>().rfind("sway, output ", 0), 0u)
        << report["machine"].dump();
    EXPECT_NE(sweep.Output().find("shown/s and scr lat at the Wayland output: sway, output "),
              std::string::npos)
        << sweep.Output();

    const Json& cell = report["cells"][0];
    const Json& output = cell["output"];
    ASSERT_TRUE(output.is_object()) << cell.dump();
    EXPECT_FALSE(output["name"].get<std::string>().empty());
    ASSERT_TRUE(output["refresh_hz"].is_number()) << output.dump();
    EXPECT_GT(output["refresh_hz"].get<double>(), 0);
    // The box was found and followed: the figures are there, not null.
    for (const char* key : {"frames_per_s", "shown_per_s", "dropped_percent"})
        ASSERT_TRUE(output[key].is_number()) << key << ": " << output.dump();
    EXPECT_GT(output["shown_per_s"].get<double>(), 0);
    EXPECT_LE(output["shown_per_s"].get<double>(), output["frames_per_s"].get<double>());
    // No more frames shown at the output than the X server drew.
    EXPECT_LE(output["shown_per_s"].get<double>(), cell["drawn_per_s"].get<double>() + 1);
    EXPECT_LE(output["dropped_percent"].get<double>(), 100);
    // A frame reaches the output after the X server drew it.
    ASSERT_TRUE(output["latency_ms"]["median"].is_number()) << output.dump();
    ASSERT_TRUE(cell["latency_ms"]["median"].is_number()) << cell.dump();
    EXPECT_GE(output["latency_ms"]["median"].get<double>(),
              cell["latency_ms"]["median"].get<double>());
    EXPECT_GE(output["latency_ms"]["p99"].get<double>(),
              output["latency_ms"]["median"].get<double>());
    // Nothing presented, nothing new shown.
    ExpectNothingNewSeen(report["cells"][1], "output");
}

// Bad values are one line and status 2, with nothing written.
TEST(SweepWayland, AnOutputThatIsNotThereIsRefused) {
    START_SWAY(sway);
    const TempFolder out;
    user.Own(out.path);
    ExpectRefused(
        user.Argv({sway.sweep, "--display=" + sway.xDisplay, "--rates=100", "--seconds=0.2",
                   "--warmup=0", "--json=" + out / "out.json", "--wayland-output=NO-SUCH-OUTPUT"}),
        "no output is named \"NO-SUCH-OUTPUT\"", out, kServerDeadlineS * 1000, sway.Environment());
}

TEST(SweepWayland, WithoutAWaylandDisplayTheOptionIsRefused) {
    SKIP_WITHOUT("/usr/bin/Xvfb", "xvfb");
    const TempFolder runtime, out;
    chmod(runtime.path.c_str(), 0700);
    ExpectRefused({kSweep, "--xvfb", "--rates=100", "--seconds=0.2", "--warmup=0",
                   "--json=" + out / "out.json", "--wayland-output"},
                  "cannot connect to a Wayland display", out, kServerDeadlineS * 1000,
                  SessionEnvironment(runtime.path));
}

TEST(SweepWayland, ACompositorWithoutTheCaptureProtocolIsRefused) {
    SKIP_WITHOUT("/usr/bin/Xvfb", "xvfb");
    SKIP_WITHOUT(kWeston, "weston");
    const TempFolder runtime, out;
    chmod(runtime.path.c_str(), 0700);
    const std::string socket = "tamrix-weston";
    Child weston({kWeston, "--backend=headless-backend.so", "--socket=" + socket, "--idle-time=0"},
                 SessionEnvironment(runtime.path));
    ASSERT_TRUE(
        WaitFor([&] { return !SocketIn(runtime.path, socket).empty() || weston.Wait(1) >= 0; }) &&
        !SocketIn(runtime.path, socket).empty())
        << weston.Errors();
    ExpectRefused({kSweep, "--xvfb", "--rates=100", "--seconds=0.2", "--warmup=0",
                   "--json=" + out / "out.json", "--wayland-output"},
                  "has no screen capture protocol", out, kServerDeadlineS * 1000,
                  SessionEnvironment(runtime.path, {"WAYLAND_DISPLAY=" + socket}));
    kill(weston.pid, SIGTERM);
    weston.Wait(30000);
}

} // namespace
