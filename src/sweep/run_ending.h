#pragma once
// The ways a sweep's run ends (its last cell, a signal, the closed window, the lost
// display), which come on different threads: the first of them writes the final table
// and files, with a line of what happened, and a later one ends the program as the first
// decided. After each finished cell the JSON and CSV are rewritten, complete false.
#include "figures/results.h"
#include "sweep/options.h"
#include "sweep/private_xvfb.h"
#include "sweep/sweep_driver.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

inline constexpr size_t kEveryCell = SIZE_MAX;

// How the invocation ended. SetUpFailed: a cell could not be set up (the reason already said).
enum class TEnd { Done, Signal, WindowClosed, LostDisplay, SetUpFailed };

// The program's one invocation (its cells measured options.runs times each): what the
// ways out of it (its end, a signal, the lost display) need. They come on different
// threads; under the lock, the first of them writes the final files.
struct Invocation {
    SweepOptions options;
    size_t plannedCells = 0; // of the grid; each is measured options.runs times
    std::atomic<bool> interrupted{false};

    std::mutex lock;    // over what follows
    SweepReport report; // its cells are the driver's
    const SweepDriver* driver = nullptr;
    PrivateXvfb* xvfb = nullptr;
    size_t writtenCells = 0;       // runs of cells in the files so far
    size_t keptCells = kEveryCell; // after a signal: the runs finished before it
    std::optional<int> endStatus;  // the files are final; the program ends with this
};

// The driver, known to the other threads while it lives.
class DriverRegistration {
public:
    DriverRegistration(Invocation& run, const SweepDriver& driver) : m_run(run) {
        std::lock_guard lock(m_run.lock);
        m_run.driver = &driver;
    }
    ~DriverRegistration() {
        std::lock_guard lock(m_run.lock);
        m_run.driver = nullptr;
    }
    DriverRegistration(const DriverRegistration&) = delete;
    DriverRegistration& operator=(const DriverRegistration&) = delete;

private:
    Invocation& m_run;
};

// One line on standard error, "tamrix-sweep: line".
void Say(const std::string& line);

// After each finished cell, on the window's thread.
void WriteSoFar(Invocation& run);
// A signal came: the run is interrupted, and the cells finished so far are its cells,
// whatever the window's thread finishes next (a signal wins over the next cell).
void NoteSignal(Invocation& run);
// On the window's thread, once its loop has ended: the final files; returns the exit
// status. Should another way out have written them first, ends the program.
int EndRun(Invocation& run, TEnd end);
// Off the window's thread, which may be blocked: the final files, the private server
// stopped, and the program ended.
[[noreturn]] void EndNow(Invocation& run, TEnd end);
