#pragma once
// Support for tests against a real X server: the platform set up once per test program
// (gui_main.cpp), the real event loop driven pass by pass with a deadline that fails the
// test instead of hanging, pixels read back from the server, and real input via XTest.
#include "platform/colour.h"
#include "platform/geometry.h"

#include <functional>
#include <string>
#include <vector>

struct _GdkDrawable;
struct _GtkWidget;
class TControl;

// How long a test waits for what must come: only a hang reaches it, never a slow or
// loaded machine.
constexpr int kHangDeadlineMs = 30000;
// Runs passes of the application's loop until done() holds or timeoutMs passed; a
// 5 ms wake-up keeps a pass from waiting longer. Returns done().
bool RunUntil(const std::function<bool()>& done, int timeoutMs = kHangDeadlineMs);
// Runs the loop for ms milliseconds.
void RunFor(int ms);
// Waits until the X server has processed everything sent so far and the loop has
// dispatched what came back.
void Settle();

// The pixels of a rectangle of a drawable (a window or a pixmap), row by row.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<TColor> colours;
    TColor At(int x, int y) const { return colours[size_t(y) * width + x]; }
};
Pixels ReadPixels(_GdkDrawable* drawable, TRect rect);
// The X requests the toolkit's connection has issued so far, sent or still buffered.
unsigned long RequestsIssued();

// Where a control's top-left corner is on the screen.
TPoint ScreenOrigin(const TControl& control);

// Real input through the XTest extension, to whatever window is under the pointer or
// has the keyboard focus.
void MovePointer(int x, int y);
void Click(int x, int y);
void PressKey(unsigned keysym);
// Presses key while modifier (such as XK_Alt_L) is held.
void PressKeyWith(unsigned modifier, unsigned keysym);
// Gives the keyboard focus to the widget's window and types text into it.
void FocusWidget(_GtkWidget* widget);
void TypeText(const std::string& text);
// Replaces everything in the focused text field by text at once, as pasting does
// (select all, Ctrl+V): one edit.
void PasteText(_GtkWidget* entry, const std::string& text);
// Selects everything in a text field, to be replaced by the next typing.
void SelectAll(_GtkWidget* entry);

std::string Hex(TColor colour);

// Answers the error report as a user would, once it opens: the key (with Alt held, if
// asked) goes to the box. Records the box's title and message.
struct ReportAnswer {
    explicit ReportAnswer(unsigned keysym, bool alt = false);
    ~ReportAnswer();
    ReportAnswer(const ReportAnswer&) = delete;
    ReportAnswer& operator=(const ReportAnswer&) = delete;
    void Arm();
    bool Answered() const { return answered; }

    unsigned key;
    bool withAlt;
    bool answered = false;
    std::string title, message;
    unsigned source = 0;
};
