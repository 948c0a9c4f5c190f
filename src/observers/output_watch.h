#pragma once
// Watches what a wlroots compositor's output shows over the paint box, through its
// screen capture protocol (zwlr_screencopy_manager_v1, version 3), from the Wayland
// display of the environment (WAYLAND_DISPLAY), on a connection and a thread of its own.
// The paint box is first found by its two markers in a copy of the whole output, then
// only the strip from the top marker to the bottom one is copied, each copy waiting for
// the output to change (copy_with_damage); a copy whose pixels differ from the one before
// is an update, timed by the compositor's own `ready` time (CLOCK_MONOTONIC), with both
// markers read from it. When neither marker is read where the box was, it is searched
// for again. Updates are kept in storage mapped up front; the program's thread reads them
// without locks.
//
// Output coordinates are taken for buffer pixels: an output of scale 1, not rotated.
#include "observers/searched_screen.h"
#include "observers/watch_thread.h"
#include "platform/geometry.h"
#include "figures/mapped_pages.h"
#include "figures/viewer_figures.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

// Bad usage of --wayland-output: no Wayland display, no capture protocol, no such output.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class OutputWatch : public SearchedScreen {
public:
    // name: the output's name (HEADLESS-1), or empty for the first output. Keeps the first
    // capacity updates. Raises OutputError as above, std::runtime_error when it cannot run.
    OutputWatch(const std::string& name, size_t capacity);
    ~OutputWatch();
    OutputWatch(const OutputWatch&) = delete;
    OutputWatch& operator=(const OutputWatch&) = delete;

    const std::string& Name() const { return m_name; }
    std::optional<double> RefreshHz() const { return m_refreshHz; }
    // The compositor's process name (sway), where it can be read.
    const std::optional<std::string>& Compositor() const { return m_compositor; }
    // Whether the output's copies were not of its pixels one for one (a scaled or turned
    // output): what it showed then could not be read, which is no 0 shown.
    bool Unreadable() const { return m_unreadable.load(std::memory_order_acquire); }

    struct Wayland; // the connection, its objects and the trampolines libwayland calls
private:
    void Watch() noexcept;

    std::string m_name;
    std::optional<double> m_refreshHz;
    std::optional<std::string> m_compositor;
    std::atomic<bool> m_unreadable{false};
    std::unique_ptr<Wayland> m_wayland;
    WatchThread m_thread; // last: it ends before what it watches
};
