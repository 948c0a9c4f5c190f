// The program as a whole, started as a process: its window, its exit statuses and its
// start-up errors.
#include <gtest/gtest.h> // before the X headers, which define None

#include "support/child_process.h"
#include "support/gui_test.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The program built here, or another copy of it (the one a package installed) named by
// TAMRIX_PROGRAM_UNDER_TEST.
std::string ProgramUnderTest() {
    // An empty value counts as unset, so only a non-empty TAMRIX_PROGRAM_UNDER_TEST replaces the
    // program built here.
    const char* other = std::getenv("TAMRIX_PROGRAM_UNDER_TEST");
    return other && *other ? other : TAMRIX_PROGRAM;
}
// Read once, before any test runs, so the variable must already be in the environment when the
// test process starts.
const std::string kProgram = ProgramUnderTest();
const std::string kBareProgram = TAMRIX_BARE_PROGRAM;

// The test process's own connection through the toolkit; each helper below except the two-argument
// FindWindow sends its requests over it.
Display* XDisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

// A filter that accepts every entry, so the child gets this process's whole environment, DISPLAY
// included.
std::vector<std::string> SameDisplay() {
    return Environment([](const std::string&) { return true; });
}

std::string TitleOf(Display* display, Window window) {
    char* name = nullptr;
    std::string title;
    // Xlib allocates the name, which must be released with XFree; a window without a title yields
    // an empty string.
    if (XFetchName(display, window, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

// The top-level window with that title on display, waiting for it to be mapped until a
// deadline that only a hang reaches.
Window FindWindow(Display* display, const std::string& title) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangDeadlineMs);
    while (std::chrono::steady_clock::now() < end) {
        // XQueryTree overwrites root through its first output, and only the root's direct children
        // are examined, not their descendants.
        Window root = DefaultRootWindow(display), parent, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(display, root, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i) {
                XWindowAttributes attributes;
                // Only a viewable window matches, so one that is created but not yet mapped is
                // simply tried again on the next pass.
                if (XGetWindowAttributes(display, children[i], &attributes) &&
                    attributes.map_state == IsViewable && TitleOf(display, children[i]) == title)
                    found = children[i];
            }
            // Xlib allocates the list of children on every pass, so it is freed before the next
            // query.
            XFree(children);
        }
        if (found)
            return found;
        // Polls every 50 ms until the deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // 0 means no such window appeared; callers assert against it.
    return 0;
}
Window FindWindow(const std::string& title) { return FindWindow(XDisplay(), title); }

// Asks the window to close, as a window manager's close button does.
void RequestClose(Window window) {
    // Zero-initialised, so every field not set below is 0.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(XDisplay(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // The ICCCM form of WM_DELETE_WINDOW: l[0] holds the protocol's atom and l[1] a time stamp.
    event.xclient.data.l[0] = long(XInternAtom(XDisplay(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask, Xlib sends the event to the client that created the window, which
    // is the program under test.
    XSendEvent(XDisplay(), window, False, NoEventMask, &event);
    XFlush(XDisplay());
}

void Focus(Window window) {
    XSetInputFocus(XDisplay(), window, RevertToParent, CurrentTime);
    // XSync waits until the server has applied the focus change, so the keys pressed next reach
    // this window.
    XSync(XDisplay(), False);
}

TPoint Origin(Window window) {
    int x = 0, y = 0;
    Window child;
    // Maps the window's (0, 0) into root coordinates; the child output is not used.
    XTranslateCoordinates(XDisplay(), window, DefaultRootWindow(XDisplay()), 0, 0, &x, &y, &child);
    return {x, y};
}

TEST(App, ClosingTheWindowEndsWithStatusZero) {
    Child program({kProgram}, SameDisplay());
    const Window window = FindWindow("Tamrix Display Diagnostic EC17ADEA");
    ASSERT_NE(window, 0u) << program.Errors();
    // Centred on the whole screen.
    const TPoint at = Origin(window);
    // On a 1280 by 1024 screen, a 486 by 414 window is centred at (397, 305).
    EXPECT_EQ(at.x, (1280 - 486) / 2);
    EXPECT_EQ(at.y, (1024 - 414) / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200)); // let the clocks tick
    RequestClose(window);
    EXPECT_EQ(program.Wait(kHangDeadlineMs), 0) << program.Errors();
}

TEST(App, DisplayOptionOfTheToolkitIsUsedAndOtherArgumentsIgnored) {
    // The child's environment lacks DISPLAY, so this option is its only way to learn the display.
    const std::string display = std::getenv("DISPLAY");
    Child program({kProgram, "--display=" + display, "--frobnicate", "file.txt"},
                  Environment([](const std::string& e) { return e.rfind("DISPLAY=", 0) != 0; }));
    const Window window = FindWindow("Tamrix Display Diagnostic EC17ADEA");
    ASSERT_NE(window, 0u) << program.Errors();
    RequestClose(window);
    EXPECT_EQ(program.Wait(kHangDeadlineMs), 0) << program.Errors();
}

TEST(App, UnreachableDisplayIsAClearErrorNotACrash) {
    Child program({kProgram}, Environment([](const std::string& e) {
                      return e.rfind("DISPLAY=", 0) != 0;
                  }));
    const int status = program.Wait(kHangDeadlineMs);
    EXPECT_NE(status, 0);
    // A status of 128 or more is taken as death by a signal, so a crash fails here and a clean
    // error exit passes.
    EXPECT_LT(status, 128) << "ended by a signal";
    const std::vector<std::string> wrong = {"DISPLAY=:9873"};
    Child wrongDisplay({kProgram}, wrong);
    EXPECT_EQ(wrongDisplay.Wait(kHangDeadlineMs), 1);
    EXPECT_NE(wrongDisplay.Errors().find("cannot open display \":9873\""), std::string::npos)
        << wrongDisplay.Errors();
}

TEST(App, LosingTheXServerEndsWithAClearMessage) {
    // A server of its own, so that this test can end it.
    char name[] = "/tmp/tamrix-xvfb-XXXXXX";
    // Only the file's name is needed, for the shell's redirection, so the descriptor is closed at
    // once.
    const int fd = mkstemp(name);
    close(fd);
    // exec makes the shell become Xvfb, so server.pid is the server itself and the SIGTERM below
    // reaches it; -displayfd 1 writes the chosen display number to standard output, which is
    // redirected into the file.
    Child server({"/bin/sh", "-c", std::string("exec Xvfb -displayfd 1 -nolisten tcp >") + name},
                 SameDisplay());
    std::string number;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangDeadlineMs);
    // A line without its newline may be only partly written, so the loop keeps reading until a
    // whole line has arrived.
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        if (FILE* f = std::fopen(name, "r")) {
            char buffer[32] = {};
            number = std::fgets(buffer, sizeof buffer, f) ? buffer : "";
            std::fclose(f);
        }
    }
    // Removed before the assertion, so the file is deleted even when no server appeared.
    unlink(name);
    ASSERT_NE(number.find('\n'), std::string::npos) << "no server";
    number.pop_back();
    // This environment holds nothing but DISPLAY.
    Child program({kProgram}, {"DISPLAY=:" + number});
    {
        // The program is connected and shows its window: only then is the server lost.
        const std::unique_ptr<Display, int (*)(Display*)> own(XOpenDisplay((":" + number).c_str()),
                                                              XCloseDisplay);
        ASSERT_TRUE(own) << "no server";
        ASSERT_NE(FindWindow(own.get(), "Tamrix Display Diagnostic EC17ADEA"), 0u)
            << program.Errors();
    }
    kill(server.pid, SIGTERM);
    const int status = program.Wait(kHangDeadlineMs);
    EXPECT_EQ(status, 1) << program.Errors();
    EXPECT_NE(program.Errors().find("lost the connection to the X display \":" + number + "\""),
              std::string::npos)
        << program.Errors();
    server.Wait(kHangDeadlineMs);
}

TEST(App, MissingDescriptionIsReportedAndEndsWith217) {
    Child program({kBareProgram}, SameDisplay());
    const Window box = FindWindow("Tamrix Display");
    ASSERT_NE(box, 0u) << program.Errors();
    Focus(box);
    PressKey(XK_Return);
    // 217 is the status the test requires once the report is answered with Return; the errors must
    // name both spellings of the description.
    EXPECT_EQ(program.Wait(kHangDeadlineMs), 217);
    EXPECT_NE(program.Errors().find("TPLAYGROUND"), std::string::npos) << program.Errors();
    EXPECT_NE(program.Errors().find("TPlayground"), std::string::npos) << program.Errors();
}

TEST(App, AbortInTheErrorReportEndsWithStatusZero) {
    Child program({kProgram}, SameDisplay());
    const Window window = FindWindow("Tamrix Display Diagnostic EC17ADEA");
    ASSERT_NE(window, 0u) << program.Errors();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Focus(window);
    const TPoint at = Origin(window);
    // The offsets are relative to the window's origin, so where the window was placed does not
    // matter.
    Click(at.x + 112 + 40, at.y + 72 + 12); // the frame-rate list's text field
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    PressKey(XK_End);
    // End and then x append to the field's "1", giving "1x", which the report below names as an
    // invalid integer.
    PressKey(XK_x);
    const Window box = FindWindow("Tamrix Display");
    ASSERT_NE(box, 0u) << program.Errors();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Focus(box);
    PressKeyWith(XK_Alt_L, XK_a);
    EXPECT_EQ(program.Wait(kHangDeadlineMs), 0) << program.Errors();
    EXPECT_NE(program.Errors().find("\"1x\" is an invalid integer"), std::string::npos)
        << program.Errors();
}

} // namespace
