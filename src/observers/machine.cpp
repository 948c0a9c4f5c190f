/*
 * Collects what a report says about the machine: the CPU model, the online core count and the
 * kernel's name and release. When the display opens, it adds the X server's vendor text, the
 * display string, the default screen's size and depth and the local program behind the socket,
 * then the display facts from a second connection. The load average is read last, whether or not
 * the display opened.
 */
#include "observers/machine.h"

#include "observers/display_facts.h"
#include "observers/process_cpu.h"
#include "observers/release_text.h"
#include "observers/xlib_errors.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

std::string ProcessorName() {
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line))
        if (line.rfind("model name", 0) == 0) {
            // Only lines beginning with "model name" are read, and the first one wins; the name is
            // the text after the colon and one space.
            const size_t colon = line.find(':');
            // Checking colon + 2 keeps substr within the line; a line that ends at the colon is
            // skipped.
            if (colon != std::string::npos && colon + 2 <= line.size())
                return line.substr(colon + 2);
        }
    return "unknown";
}

} // namespace

std::optional<LoadAverage> CurrentLoadAverage() {
    LoadAverage load{};
    // A count of samples short of the array's size, or an error, gives nothing rather than partial
    // figures.
    if (getloadavg(load.data(), int(load.size())) != int(load.size()))
        return std::nullopt;
    return load;
}

MachineInfo DescribeMachine(const std::string& display, const std::string& toolkit) {
    MachineInfo machine;
    machine.cpu = ProcessorName();
    machine.cores = int(sysconf(_SC_NPROCESSORS_ONLN));
    utsname name{};
    if (uname(&name) == 0)
        machine.kernel = std::string(name.sysname) + " " + name.release;
    machine.gtk = toolkit;
    if (Display* x = XOpenDisplay(display.empty() ? nullptr : display.c_str())) {
        auto errors = std::make_unique<XlibErrorTrap>(x);
        machine.xServer = XServerText(ServerVendor(x), VendorRelease(x));
        machine.display = DisplayString(x);
        const int screen = DefaultScreen(x);
        machine.screen = std::to_string(DisplayWidth(x, screen)) + "x" +
                         std::to_string(DisplayHeight(x, screen)) + "x" +
                         std::to_string(DefaultDepth(x, screen));
        // Whose CPU time the report gives as the server's: the process at the socket's
        // other end, which may be a relay; none over TCP.
        if (const auto server = PeerProcess(ConnectionNumber(x)))
            machine.xServerProgram = ProcessName(*server);
        // The connection and its trap are gone before ReadDisplayFacts opens its own connection.
        XCloseDisplay(x);
        errors.reset();
        const DisplayFacts facts = ReadDisplayFacts(display);
        machine.refreshHz = facts.refreshHz;
        machine.windowManager = facts.windowManager;
        // Marks that the compositor was asked about, so a missing one reads as none rather than
        // unknown.
        machine.compositorRecorded = true;
        machine.compositor = facts.compositor;
    }
    // Read even when the display could not be opened.
    machine.loadStart = CurrentLoadAverage();
    return machine;
}
