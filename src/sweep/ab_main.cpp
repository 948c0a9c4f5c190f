/*
 * Runs tamrix-sweep ab. It parses the two sides, makes sure every output file can be written
 * before any turn runs, then has Turns run this same program once per turn with that side's
 * options, environment and before-command. Each turn writes its one-pass report into a temporary
 * folder, and the report is read back before the folder goes away with the Turns object. The kept
 * turns of each side are gathered into one report, and both reports are written even after a
 * failed turn. B is then compared with A, unless a turn failed or a write did.
 */
#include "sweep/ab_main.h"

#include "figures/mann_whitney.h"
#include "reports/compare.h"
#include "reports/report.h"
#include "sweep/ab_options.h"
#include "sweep/command_output.h"
#include "sweep/run_ending.h"
#include "sweep/sweep_driver.h"
#include "sweep/sweep_main.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Where the turns' reports are kept until they are gathered; removed with them.
class TurnFolder {
public:
    // g_dir_make_tmp fills in the XXXXXX under the system's temporary folder, so two ab runs at
    // once get two folders.
    TurnFolder() {
        GError* error = nullptr;
        gchar* made = g_dir_make_tmp("tamrix-ab-XXXXXX", &error);
        if (!made) {
            const std::string message = error ? error->message : "no folder";
            g_clear_error(&error);
            throw std::runtime_error("cannot make a folder for the turns: " + message);
        }
        m_path = made;
        g_free(made);
    }
    // Only the files handed out by File are removed, so g_rmdir succeeds only if the turns wrote
    // nothing else there.
    ~TurnFolder() {
        for (const std::string& file : m_files)
            g_remove(file.c_str());
        g_rmdir(m_path.c_str());
    }
    TurnFolder(const TurnFolder&) = delete;
    TurnFolder& operator=(const TurnFolder&) = delete;
    // A turn measured again calls this twice with the same k, so the second attempt writes over
    // the first's report under the same name.
    std::string File(size_t turn) {
        m_files.push_back(m_path + "/turn-" + std::to_string(turn + 1) + ".json");
        return m_files.back();
    }

private:
    std::string m_path;
    std::vector<std::string> m_files;
};

// UTC to the millisecond: turns a few seconds apart still sort in the order they ran.
std::string UtcNowMs() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The milliseconds are taken from the same time point as the seconds, so the fraction always
    // belongs to the second printed before it.
    const long ms =
        long(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
             1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    // strftime returns the length written, so the ".mmmZ" suffix lands right after the seconds; 40
    // bytes hold the whole stamp with room to spare.
    std::snprintf(text + n, sizeof text - n, ".%03ldZ", ms);
    return text;
}

std::string SelfProgram() {
    // The running binary itself, so every turn is a sweep of exactly this build, whatever PATH or
    // the working folder say.
    gchar* path = g_file_read_link("/proc/self/exe", nullptr);
    if (!path)
        throw std::runtime_error("cannot find this program to run its turns");
    std::string self = path;
    g_free(path);
    return self;
}

// The exit status of the program; 128 + the signal that ended it.
int Spawned(const std::vector<std::string>& words, char** environment, GSpawnFlags flags) {
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    int wait = 0;
    GError* error = nullptr;
    // g_spawn_sync fails only when the program cannot be started; a program that starts and then
    // fails still returns here with its status in wait.
    if (!g_spawn_sync(nullptr, argv.data(), environment, flags, nullptr, nullptr, nullptr, nullptr,
                      &wait, &error)) {
        const std::string message = error ? error->message : "cannot start";
        g_clear_error(&error);
        throw std::runtime_error("cannot run " + words.front() + ": " + message);
    }
    return WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
}

// Owns the environment array; g_environ_setenv returns a new array that must be stored back into
// entries so the destructor frees the current one.
struct Environment {
    char** entries = g_get_environ();
    ~Environment() { g_strfreev(entries); }
    Environment() = default;
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
};

// A cell counts as covered only when obscured was measured and is true; an unknown value counts as
// not covered.
bool Covered(const SweepReport& report) {
    for (const CellResult& cell : report.cells)
        if (cell.obscured.value_or(false))
            return true;
    return false;
}

class Turns {
public:
    Turns(const AbOptions& options, std::vector<std::string> commandLine)
        : m_options(options), m_self(SelfProgram()), m_commandLine(std::move(commandLine)) {
        // The id ties both sides' reports to this one interleaved run; the pid keeps two runs
        // started in the same millisecond apart.
        m_interleaved.id = UtcNowMs() + "/" + std::to_string(getpid());
    }

    // Every turn; the exit status of the first that failed, or 0.
    int Run() {
        // Runs is turns a side, so with runs 3 there are six turns, in the order A B B A A B.
        const size_t all = 2 * size_t(m_options.runs);
        for (size_t k = 0; k < all; ++k) {
            const TSide side = SideOfTurn(k);
            Say("turn " + std::to_string(k + 1) + " of " + std::to_string(all) + ": side " +
                SideName(side));
            // A failing before-command stops everything before the sweep, and no turn is recorded
            // for it.
            if (const int status = Before(side); status != 0)
                return status;
            for (int attempt = 0;; ++attempt) {
                // The start is stamped before the sweep runs, so a repeated attempt gets its own
                // later start.
                Turn turn{side, UtcNowMs(), {}};
                const std::string file = m_folder.File(k);
                const int status = Sweep(side, file);
                if (status != kSweepDone) {
                    Say(std::string("side ") + SideName(side) + ", turn " + std::to_string(k + 1) +
                        ": its sweep ended with status " + std::to_string(status));
                    return status;
                }
                turn.report = ReadReport(file);
                // Only the first attempt is repeated: a second covered report is kept as it is, so
                // a side never gets more than one extra sweep per turn.
                if (Covered(turn.report) && attempt == 0) {
                    Say(std::string("side ") + SideName(side) + ", turn " + std::to_string(k + 1) +
                        ": the window was covered; measured again once");
                    continue;
                }
                m_turns.push_back(std::move(turn));
                break;
            }
        }
        return kSweepDone;
    }

    // The settings and machine come from the side's turns; the command line is ab's own, so the
    // report shows how the whole comparison was started.
    SweepReport Side(TSide side) const {
        SweepReport report = GatherSide(m_turns, side, m_interleaved, size_t(m_options.runs));
        report.commandLine = m_commandLine;
        return report;
    }
    // A side with no finished turn gets no report written.
    bool Measured(TSide side) const {
        for (const Turn& turn : m_turns)
            if (turn.side == side)
                return true;
        return false;
    }

private:
    int Before(TSide side) {
        const std::string& command = m_options.Side(side).before;
        if (command.empty())
            return kSweepDone;
        // Standard output is sent to /dev/null, so the command cannot mix with ab's own output,
        // which may be the comparison table.
        const int status = Spawned({"/bin/sh", "-c", command}, nullptr, G_SPAWN_STDOUT_TO_DEV_NULL);
        if (status == 0)
            return kSweepDone;
        Say(std::string("side ") + SideName(side) +
            ": the command before its turn ended with "
            "status " +
            std::to_string(status) + ": " + command);
        // Any nonzero status from the command, including 128 plus a signal, becomes kSweepUsage
        // rather than being passed on.
        return kSweepUsage;
    }

    int Sweep(TSide side, const std::string& file) {
        const AbSideOptions& own = m_options.Side(side);
        // Shared options come before the side's own, so where the sweep lets a later option win, a
        // side can override the shared grid. --runs=1 and --json come last, and ParseAbOptions
        // refuses them in either list.
        std::vector<std::string> words = {m_self};
        words.insert(words.end(), m_options.shared.begin(), m_options.shared.end());
        words.insert(words.end(), own.options.begin(), own.options.end());
        words.push_back("--runs=1");
        words.push_back("--json=" + file);
        Environment environment;
        // Each entry has passed CheckEnvironment, so it always holds an '='; the name is what
        // precedes the first '=', and the value may itself contain '='.
        for (const std::string& entry : own.environment) {
            const size_t equals = entry.find('=');
            environment.entries =
                g_environ_setenv(environment.entries, entry.substr(0, equals).c_str(),
                                 entry.substr(equals + 1).c_str(), TRUE);
        }
        return Spawned(words, environment.entries, G_SPAWN_STDOUT_TO_DEV_NULL);
    }

    const AbOptions& m_options;
    std::string m_self;
    std::vector<std::string> m_commandLine;
    SweepReport::Interleaved m_interleaved;
    TurnFolder m_folder;
    std::vector<Turn> m_turns;
};

} // namespace

int AbMain(int argc, char** argv, const WindowLists& lists) {
    const std::vector<std::string> commandLine(argv, argv + argc);
    AbOptions options;
    try {
        // All four output paths are checked before any turn runs, so a bad path is a usage error
        // at once rather than after minutes of measuring.
        options = ParseAbOptions(argc, argv, lists);
        for (const std::string* path : {&options.jsonA, &options.jsonB, &options.compare.markdown,
                                         &options.compare.html})
            if (!path->empty())
                CheckWritableForUsage(*path);
    } catch (const UsageError& e) {
        Say(e.what());
        return kSweepUsage;
    }
    // The gate decides how many tests each cell makes, and with it how many runs a side needs for
    // the warning below.
    const std::vector<std::string> gate =
        options.compare.gate.empty() ? DefaultGate() : options.compare.gate;
    // Only side A's grid is counted, since both sides share the grid options and a side's own
    // options are not expected to change its cells.
    if (const auto warning = TooFewRunsWarning(size_t(options.runs),
                                               TestsOfCells(PlanCells(options.sweepA).size(), gate),
                                               kDefaultSignificanceLevel))
        Say("warning: " + *warning);
    try {
        Turns turns(options, commandLine);
        const int status = turns.Run();
        const SweepReport a = turns.Side(TSide::A), b = turns.Side(TSide::B);
        bool written = true;
        for (const auto& [side, path, report] :
             {std::tuple{TSide::A, &options.jsonA, &a}, std::tuple{TSide::B, &options.jsonB, &b}})
            if (turns.Measured(side))
                written = WriteOrSay(*path, ReportJson(*report)) && written;
        // A failed turn's status wins over a failed write, and no comparison is made of incomplete
        // reports.
        if (status != kSweepDone)
            return status;
        if (!written)
            return kSweepOutputFailed;
        return ReportComparison(a, b, options.compare);
    } catch (const ReportError& e) {
        Say(e.what());
        return kSweepOutputFailed;
    } catch (const std::runtime_error& e) {
        Say(e.what());
        return kSweepUsage;
    }
}
