#pragma once
// Internal to the platform layer: RAII for toolkit objects and the guard that keeps C++
// exceptions from crossing into the toolkit's C code.
#include <gtk/gtk.h>

#include <exception>
#include <utility>

class TObject;

// Holds one strong reference to a GObject (sinking a floating one).
template <class T> class GObjectRef {
public:
    GObjectRef() = default;
    explicit GObjectRef(T* object) : m_object(object) {
        if (m_object)
            g_object_ref_sink(m_object);
    }
    ~GObjectRef() { Reset(); }
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    GObjectRef(GObjectRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    GObjectRef& operator=(GObjectRef&& other) noexcept {
        if (this != &other) {
            Reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }
    // Takes over a reference the caller already owns (a new pixmap or GC).
    static GObjectRef Adopt(T* object) {
        GObjectRef ref;
        ref.m_object = object;
        return ref;
    }
    void Reset() {
        if (m_object)
            g_object_unref(std::exchange(m_object, nullptr));
    }
    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

// Reports an error that escaped a handler called for a window message; the message then
// counts as handled and the loop goes on.
void ReportHandlerError(TObject* sender, std::exception_ptr error);

// Runs f, reporting anything it throws; returns true when f returned normally.
template <class F> bool Deliver(TObject* sender, F&& f) noexcept {
    try {
        f();
        return true;
    } catch (...) {
        ReportHandlerError(sender, std::current_exception());
        return false;
    }
}

// Whether the toolkit is dispatching an input or window event; changes of lists made
// meanwhile are delivered when that dispatch ends.
bool InEventDispatch();
// The dispatch of one input event, for as long as it lives: the changes of lists made
// meanwhile are delivered when it ends.
class TInputEventScope {
public:
    TInputEventScope();
    ~TInputEventScope();
    TInputEventScope(const TInputEventScope&) = delete;
    TInputEventScope& operator=(const TInputEventScope&) = delete;
};

GdkColor ToGdkColor(unsigned colour);

// The shift state of a pointer event.
unsigned ShiftOfGdkState(unsigned state);

class TControl;
// The control a widget belongs to, or null.
TControl* ControlOfWidget(GtkWidget* widget);
// The layout callback of every container: places a child by its control's anchors.
void PlaceChild(GtkWidget* child, GtkAllocation* rect, int parentWidth, int parentHeight);
