/*
 * Checks, on a connection of its own, that the display can be reached and offers DAMAGE; each
 * failure throws std::runtime_error naming the display.
 */
#include "observers/required_extensions.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <memory>
#include <stdexcept>

void RequireExtensions(const std::string& display) {
    // XCloseDisplay runs on return and on either throw; an empty name opens the default display.
    const std::unique_ptr<Display, int (*)(Display*)> connection(
        XOpenDisplay(display.empty() ? nullptr : display.c_str()), XCloseDisplay);
    if (!connection)
        throw std::runtime_error("cannot open the X display \"" + display + "\"");
    int eventBase = 0, errorBase = 0;
    if (!XDamageQueryExtension(connection.get(), &eventBase, &errorBase))
        throw std::runtime_error("the X display \"" + display +
                                 "\" has no DAMAGE extension, which counts what it draws");
}
