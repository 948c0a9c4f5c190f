#include "observers/xlib_errors.h"

#include <algorithm>
#include <mutex>
#include <vector>

// Last: it defines min and max as macros.
#include <X11/Xlibint.h>

namespace {
constexpr int kErrorCodes = 256; // an error code is one byte
} // namespace

struct XlibErrorHandler {
    // The traps by display; a display's address may come again once it is closed, so the
    // newest trap of an address is the one that answers.
    static std::mutex& Lock() {
        static std::mutex lock;
        return lock;
    }
    static std::vector<XlibErrorTrap*>& Traps() {
        static std::vector<XlibErrorTrap*> traps;
        return traps;
    }
    // Called by Xlib on the thread that met the error; False drops it.
    static Bool OnError(Display* display, XErrorEvent*, xError* error) noexcept {
        std::lock_guard lock(Lock());
        const auto& traps = Traps();
        const auto trap = std::find_if(traps.rbegin(), traps.rend(),
                                       [display](auto* t) { return t->m_display == display; });
        if (trap != traps.rend()) {
            (*trap)->m_lastCode.store(error->errorCode, std::memory_order_release);
            (*trap)->m_count.fetch_add(1, std::memory_order_acq_rel);
        }
        return False;
    }
};

XlibErrorTrap::XlibErrorTrap(Display* display) : m_display(display) {
    {
        std::lock_guard lock(XlibErrorHandler::Lock());
        XlibErrorHandler::Traps().push_back(this);
    }
    for (int code = 1; code < kErrorCodes; ++code)
        XESetWireToError(display, code, XlibErrorHandler::OnError);
}

XlibErrorTrap::~XlibErrorTrap() {
    std::lock_guard lock(XlibErrorHandler::Lock());
    auto& traps = XlibErrorHandler::Traps();
    traps.erase(std::remove(traps.begin(), traps.end(), this), traps.end());
}
