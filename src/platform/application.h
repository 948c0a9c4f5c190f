#pragma once
// The application object: owns the windows, runs the event loop, reports errors.
//
// The loop. Each pass:
//   1. dispatches everything pending, without blocking, until nothing is pending;
//   2. ends the pass if the application is terminated;
//   3. delivers OnIdle (Done starts true), unless the idle lock is raised;
//   4. if Done stayed true: clears "idle-end sent", waits until an event source is ready
//      and dispatches what is ready then, and delivers OnIdleEnd once for that wait
//      (unless the idle lock is raised).
// So OnIdle comes exactly when nothing is left to do; a clock tick or input that arrives
// during the wait runs between OnIdle and OnIdleEnd; a tick that falls due while the loop
// is busy runs in step 1, after OnIdleEnd. While events are always pending the loop never
// goes idle. A paint requested by invalidation comes in a later dispatch, never inside
// the handler that asked for it.
//
// Errors. An error escaping a handler of a window message (paint, mouse, click, change,
// resize) is reported at once and the message counts as handled. An error escaping a
// clock tick or a notification is reported by the loop, which drops the rest of the
// pass. The report is a modal box captioned with Title, offering OK and Abort (Abort
// ends the program with status 0); while it is open the idle lock is raised, clocks and
// paints go on, and input to the windows is blocked. EAbort is never shown.
#include "platform/events.h"
#include "platform/object.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

class TForm;

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    // Masks the floating-point traps (invalid, divide by zero, overflow) and loads the
    // icon resource "MAINICON" as the application icon.
    void Initialize();

    std::string Title;

    // Makes the form, stores it in ref, then reads its description (which starts its
    // clocks and runs its OnCreate). The first form becomes the main form. If anything
    // fails, ref is reset, the form released and the error passed on.
    template <class T> void CreateForm(T*& ref);

    // Shows the main form and runs the loop until the application is terminated.
    void Run();
    // One pass of the loop; Run repeats it. Tests drive the loop through it.
    void RunPass();
    void Terminate() { m_terminated = true; }
    bool Terminated() const { return m_terminated; }

    TForm* MainForm() const { return m_mainForm; }

    TIdleEvent OnIdle;
    TNotifyEvent OnIdleEnd;

    // The error report. Never throws; may not return (Abort).
    void HandleException(TObject* sender, std::exception_ptr error) noexcept;
    // Where reports go: the modal box, or, for a program that runs unattended, standard
    // error alone (nothing waits for an answer; the loop goes on as after OK).
    enum class TErrorReport { Box, Console };
    void SetErrorReport(TErrorReport report) { m_errorReport = report; }
    int IdleLock() const { return m_idleLock; }

    // Runs a clock's handler; an error is left for the loop to report after the dispatch.
    void DeliverTick(TObject* sender, const TNotifyEvent& handler) noexcept;
    // Whether the current pass has failed and is to be dropped.
    bool PassFailed() const { return m_pendingError != nullptr; }
    // Called before clock ticks, now in monotonic nanoseconds. Clocks rank above the
    // toolkit's redraw work, so while the loop never goes idle the repaints wait: once
    // they have waited kRepaintBound since the loop was last idle (or last served them
    // here), they are served before the next tick. Paints thus still come ten times a
    // second under any load.
    void ServeOverdueRepaints(int64_t now) noexcept;
    static constexpr int64_t kRepaintBound = 100000000; // nanoseconds

    // The error report's last caption and message, for tests.
    const std::string& LastReportCaption() const { return m_lastReportCaption; }
    const std::string& LastReportMessage() const { return m_lastReportMessage; }
    int ReportsShown() const { return m_reportsShown; }

private:
    void AdoptForm(std::unique_ptr<TForm> form);
    void LoadForm(TForm& form);
    void RunPassSteps();
    // Delivers a notification; an error it raises is left pending. False on an error.
    bool Notify(const std::function<void()>& notification) noexcept;
    void ReportPendingError() noexcept;

    bool m_terminated = false;
    bool m_idleEndSent = false;
    int m_idleLock = 0;
    int m_dispatchDepth = 0; // inside the loop's own dispatch (not a nested one)
    bool m_reporting = false;
    TErrorReport m_errorReport = TErrorReport::Box;
    int64_t m_repaintDeadline = 0; // monotonic nanoseconds; 0 while nothing is waiting
    std::exception_ptr m_pendingError;
    TObject* m_pendingSender = nullptr;
    TForm* m_mainForm = nullptr;
    std::string m_lastReportCaption;
    std::string m_lastReportMessage;
    int m_reportsShown = 0;
};

// The single application object, made by InitializePlatform.
extern TApplication* Application;

// A form class derived from TForm must find its description ("TPLAYGROUND" for
// TPlayground); off, such a form would be built without one.
extern bool RequireDerivedFormResource;

// Opens the X display (the toolkit takes its standard options from the command line,
// such as --display) and makes the application object. Raises Exception with a one-line
// message naming the display when it cannot be reached. If the connection is lost later,
// the program says so on standard error and ends with kConnectionLostStatus.
void InitializePlatform(int& argc, char**& argv);
constexpr int kConnectionLostStatus = 1;
// Runs, after that message, when the connection is lost, before the program ends; it may
// end the program itself with a status of its own. On whichever thread lost it.
void SetConnectionLostAction(void (*action)() noexcept);
// The display that message names, where the program reaches its server through a relay
// whose own display name would mislead; by default the one in use. Set before any loss.
void SetLostDisplayName(const std::string& name);
// The X display in use, by name (":1"), and the socket of the program's connection to it.
const std::string& DisplayName();
// The toolkit's version, "2.24.33".
std::string ToolkitVersion();
int DisplayConnection();
// Waits until the X server has carried out every request the program sent it.
void SyncDisplay();
// Sends, behind every request the program has sent so far, a change of the property
// kStampProperty on one of its windows, without waiting for it: a watcher of that
// window's properties sees the change in the server's order of events, after what the
// earlier requests drew. The window must be the program's own and still there.
inline constexpr const char* kStampProperty = "_TAMRIX_STAMP";
void StampWindow(uint64_t nativeWindow);
// Releases the application object and with it every form.
void FinalizePlatform();

template <class T> void TApplication::CreateForm(T*& ref) {
    auto form = std::make_unique<T>(this);
    ref = form.get();
    try {
        LoadForm(*form);
    } catch (...) {
        ref = nullptr;
        throw;
    }
    AdoptForm(std::move(form));
}
