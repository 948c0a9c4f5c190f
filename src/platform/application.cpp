#include "platform/application.h"

#include "platform/configure_wait.h"
#include "platform/forms.h"
#include "platform/gtk_support.h"
#include "platform/resources.h"
#include "platform/stdctrls.h"
#include "platform/sysutils.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>

#include <atomic>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <unordered_set>

TApplication* Application = nullptr;
bool RequireDerivedFormResource = false;

namespace {

std::unique_ptr<TApplication> g_application;

enum Response { kResponseOk = GTK_RESPONSE_OK, kResponseAbort = 1 };

std::string MessageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

// The name messages on standard error begin with.
const char* ProgramName() {
    const char* name = g_get_prgname();
    return name ? name : "tamrix-display";
}

bool IsSilentAbort(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return true;
    } catch (...) {
        return false;
    }
}

GdkPixbuf* PixbufFromResource(const std::string& name) {
    auto bytes = FindResource(name);
    if (!bytes)
        return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GdkPixbuf* pixbuf = nullptr;
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()),
                                bytes->size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf)
            g_object_ref(pixbuf);
    } else {
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
    return pixbuf;
}

} // namespace

void ReportHandlerError(TObject* sender, std::exception_ptr error) {
    if (Application)
        Application->HandleException(sender, error);
    else
        std::fprintf(stderr, "%s: %s\n", ProgramName(), MessageOf(error).c_str());
}

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() { DestroyComponents(); }

void TApplication::Initialize() {
    // Invalid operations, divisions by zero and overflows give IEEE infinities and NaNs.
    feclearexcept(FE_ALL_EXCEPT);
    fedisableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    GList* icons = nullptr;
    for (const std::string& picture : ResourceChildren("MAINICON/"))
        if (GdkPixbuf* pixbuf = PixbufFromResource("MAINICON/" + picture))
            icons = g_list_append(icons, pixbuf);
    if (icons) {
        gtk_window_set_default_icon_list(icons);
        g_list_free_full(icons, g_object_unref);
    }
}

void TApplication::LoadForm(TForm& form) { form.Load(); }

void TApplication::AdoptForm(std::unique_ptr<TForm> form) {
    if (!m_mainForm)
        m_mainForm = form.get();
    InsertComponent(std::move(form));
}

void TApplication::Run() {
    if (m_mainForm)
        m_mainForm->Show();
    while (!m_terminated)
        RunPass();
}

void TApplication::RunPass() {
    ++m_dispatchDepth;
    RunPassSteps();
    --m_dispatchDepth;
    ReportPendingError();
}

// The steps of one pass. An error that escapes a step is left pending and ends the pass;
// RunPass reports it.
void TApplication::RunPassSteps() {
    GMainContext* context = g_main_context_default();
    // A close while events keep coming still ends the loop.
    while (!m_terminated && g_main_context_pending(context)) {
        g_main_context_iteration(context, FALSE);
        if (m_pendingError)
            return;
    }
    if (m_terminated)
        return;
    m_repaintDeadline = 0; // nothing pending: every repaint has been served
    ReleaseStalledConfigureWaits(MonotonicNanoseconds());
    bool done = true;
    if (m_idleLock == 0 && OnIdle && !Notify([&] { OnIdle(this, done); }))
        return;
    if (!done)
        return;
    m_idleEndSent = false;
    g_main_context_iteration(context, TRUE);
    if (m_pendingError)
        return;
    if (m_idleLock == 0 && !m_idleEndSent) {
        m_idleEndSent = true;
        if (OnIdleEnd)
            Notify([&] { OnIdleEnd(this); });
    }
}

bool TApplication::Notify(const std::function<void()>& notification) noexcept {
    try {
        notification();
        return true;
    } catch (...) {
        m_pendingError = std::current_exception();
        m_pendingSender = this;
        return false;
    }
}

void TApplication::DeliverTick(TObject* sender, const TNotifyEvent& handler) noexcept {
    try {
        handler(sender);
    } catch (...) {
        // Inside the loop's own dispatch the loop reports it and drops the rest of the
        // pass; in a nested loop (the error report's) there is no pass to drop.
        if (m_dispatchDepth > 0 && m_idleLock == 0 && !m_pendingError) {
            m_pendingError = std::current_exception();
            m_pendingSender = sender;
        } else {
            HandleException(sender, std::current_exception());
        }
    }
}

void TApplication::ServeOverdueRepaints(int64_t now) noexcept {
    if (m_repaintDeadline == 0) {
        m_repaintDeadline = now + kRepaintBound;
        return;
    }
    if (now < m_repaintDeadline)
        return;
    gdk_window_process_all_updates();
    // Keep to the bound's own beat, so that late ticks do not stretch it.
    m_repaintDeadline += kRepaintBound;
    if (m_repaintDeadline <= now)
        m_repaintDeadline = now + kRepaintBound;
}

void TApplication::ReportPendingError() noexcept {
    if (!m_pendingError)
        return;
    std::exception_ptr error = std::exchange(m_pendingError, nullptr);
    TObject* sender = std::exchange(m_pendingSender, nullptr);
    HandleException(sender, error);
}

void TApplication::HandleException(TObject*, std::exception_ptr error) noexcept {
    if (!error || IsSilentAbort(error))
        return;
    const std::string message = MessageOf(error);
    if (m_reporting) {
        // One report at a time: a clock that fails on every tick must not stack boxes.
        std::fprintf(stderr, "%s: error while reporting another: %.300s\n", ProgramName(),
                     message.c_str());
        return;
    }
    std::fprintf(stderr, "%s: error: %.300s\n", ProgramName(), message.c_str());
    if (m_errorReport == TErrorReport::Console) {
        m_lastReportCaption = Title;
        m_lastReportMessage = message;
        ++m_reportsShown;
        return; // said on standard error; the loop goes on as after OK
    }
    m_reporting = true;
    ++m_idleLock;
    m_lastReportCaption = Title;
    m_lastReportMessage = message;
    ++m_reportsShown;

    GtkWindow* parent = m_mainForm && m_mainForm->Visible() ? GTK_WINDOW(m_mainForm->Widget())
                                                           : nullptr;
    GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                            GTK_BUTTONS_NONE, "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(box), Title.c_str());
    // A message without blanks (a long typed text) still wraps instead of widening the box.
    GList* labels = gtk_container_get_children(
        GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))));
    for (GList* label = labels; label; label = label->next)
        if (GTK_IS_LABEL(label->data))
            gtk_label_set_line_wrap_mode(GTK_LABEL(label->data), PANGO_WRAP_WORD_CHAR);
    g_list_free(labels);
    gtk_dialog_add_buttons(GTK_DIALOG(box), GTK_STOCK_OK, kResponseOk, "_Abort", kResponseAbort,
                           nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(box), kResponseOk);
    const int response = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);

    --m_idleLock;
    m_reporting = false;
    if (response == kResponseAbort) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    // Escape or closing the box counts as OK.
}

namespace {

std::string g_displayName;
int g_eventDepth = 0;

void (*g_connectionLostAction)() noexcept = nullptr;
std::string g_lostDisplayName; // when not the display in use

// Every event of the toolkit passes here: what the event's handlers left to be done at
// its end (one change per edit of a list) is done before the dispatch returns.
void DispatchEvent(GdkEvent* event, gpointer) {
    const TInputEventScope scope;
    gtk_main_do_event(event);
}

// The X connection is gone (the server ended or the network dropped): nothing can be
// drawn or reported any more, so say so plainly and end.
int ConnectionLost(Display*) {
    // Every connection of the program that breaks comes here, each on its own thread: the
    // first says so and ends the program; the others wait for that end.
    static std::atomic_flag lost = ATOMIC_FLAG_INIT;
    if (lost.test_and_set())
        while (true)
            pause();
    std::fprintf(stderr, "%s: lost the connection to the X display \"%s\"\n", g_get_prgname(),
                 (g_lostDisplayName.empty() ? g_displayName : g_lostDisplayName).c_str());
    if (g_connectionLostAction)
        g_connectionLostAction();
    std::_Exit(kConnectionLostStatus);
}

// The toolkit's handler, which ends the program on any error outside a trap.
XErrorHandler g_toolkitErrorHandler = nullptr;

// Another client may destroy the program's windows (xdotool windowclose): drawing into
// one before its DestroyNotify has come is then refused. Such an error about a window of
// the program's own is no fault of the program; the rest are the toolkit's to handle.
// The toolkit forgets a window as it reads its DestroyNotify, and errors about requests
// already sent into it come after that: the windows of the program's own that were
// destroyed are kept here, noted before the toolkit sees the event.
std::unordered_set<XID> g_destroyedWindows;

GdkFilterReturn NoteDestroyedWindow(GdkXEvent* native, GdkEvent*, gpointer) {
    const XEvent* event = static_cast<const XEvent*>(native);
    if (event->type == DestroyNotify &&
        gdk_window_lookup(GdkNativeWindow(event->xdestroywindow.window)))
        g_destroyedWindows.insert(event->xdestroywindow.window);
    return GDK_FILTER_CONTINUE;
}

int OnXError(Display* display, XErrorEvent* error) {
    const bool windowGone =
        error->error_code == BadWindow || error->error_code == BadDrawable;
    if (windowGone && (gdk_window_lookup(GdkNativeWindow(error->resourceid)) ||
                       g_destroyedWindows.count(error->resourceid)))
        return 0;
    return g_toolkitErrorHandler ? g_toolkitErrorHandler(display, error) : 0;
}

} // namespace

TInputEventScope::TInputEventScope() { ++g_eventDepth; }

TInputEventScope::~TInputEventScope() {
    --g_eventDepth;
    TComboBox::DeliverChangesOfTheEvent();
}

void SetConnectionLostAction(void (*action)() noexcept) { g_connectionLostAction = action; }

void SetLostDisplayName(const std::string& name) { g_lostDisplayName = name; }

const std::string& DisplayName() { return g_displayName; }

std::string ToolkitVersion() {
    return std::to_string(gtk_major_version) + "." + std::to_string(gtk_minor_version) + "." +
           std::to_string(gtk_micro_version);
}

int DisplayConnection() {
    return ConnectionNumber(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()));
}

void SyncDisplay() { gdk_display_sync(gdk_display_get_default()); }

void StampWindow(uint64_t nativeWindow) {
    // No error trap: popping one waits for the server, and the stamp must not.
    GdkDisplay* display = gdk_display_get_default();
    const unsigned char none = 0;
    XChangeProperty(GDK_DISPLAY_XDISPLAY(display), Window(nativeWindow),
                    gdk_x11_get_xatom_by_name_for_display(display, kStampProperty), XA_CARDINAL,
                    8, PropModeReplace, &none, 1);
    XFlush(GDK_DISPLAY_XDISPLAY(display));
}

bool InEventDispatch() { return g_eventDepth > 0; }

void InitializePlatform(int& argc, char**& argv) {
    if (!gtk_init_check(&argc, &argv)) {
        const char* name = gdk_get_display_arg_name();
        if (!name)
            name = std::getenv("DISPLAY");
        throw Exception(name && *name ? "cannot open display \"" + std::string(name) + "\""
                                      : std::string("cannot open display: DISPLAY is not set"));
    }
    g_displayName = gdk_display_get_name(gdk_display_get_default());
    gdk_event_handler_set(DispatchEvent, nullptr, nullptr);
    XSetIOErrorHandler(ConnectionLost);
    if (!g_toolkitErrorHandler)
        g_toolkitErrorHandler = XSetErrorHandler(OnXError);
    gdk_window_add_filter(nullptr, NoteDestroyedWindow, nullptr);
    g_application = std::make_unique<TApplication>();
    Application = g_application.get();
}

void FinalizePlatform() {
    gdk_window_remove_filter(nullptr, NoteDestroyedWindow, nullptr);
    g_destroyedWindows.clear();
    g_application.reset();
    Application = nullptr;
}
