#pragma once
// A repeating clock that ticks on the GUI thread, driven by the event loop.
//
// Ticks keep to the interval (absolute due instants, not "interval after the last
// handler"); ticks missed while the loop was busy are merged into one. Setting Enabled or
// Interval to the value it has does nothing; any other change restarts the clock, so the
// next tick comes one full interval later. A clock runs while it is enabled, has an
// interval above 0 and has a tick handler. While its owner reads a form description the
// clock waits; the clocks of one description all start at one instant when reading is
// complete. A tick never comes after the clock is released.
//
// All clocks share one kernel timer, armed for the earliest due tick: clocks due at the
// same instant tick in the same wake-up of the loop, in the order they were started, and
// so does a clock that falls due while that wake-up's handlers run (once per wake-up).
// Clocks rank above the toolkit's redraw work and below its resize work, so that repaint
// requests made by several ticks coalesce when painting cannot keep up; the application
// still serves a repaint that has waited kRepaintBound before the next tick.
#include "platform/events.h"
#include "platform/object.h"

#include <cstdint>

class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    bool Enabled() const { return m_enabled; }
    // Raises EOutOfResources "No timers available" when the clock cannot be started.
    void SetEnabled(bool enabled);
    uint32_t Interval() const { return m_interval; } // milliseconds
    void SetInterval(uint32_t milliseconds);
    const TNotifyEvent& OnTimer() const { return m_onTimer; }
    void SetOnTimer(TNotifyEvent handler);

    bool Running() const { return m_running; }
    // Ticks handed to the handler so far; for measurements.
    uint64_t TicksDelivered() const { return m_ticksDelivered; }
    // Told of every tick just before its handler runs, with the monotonic time of the
    // wake-up in nanoseconds; for measurements. It must not allocate or throw.
    using TTickObserver = void (*)(void* context, int64_t now) noexcept;
    void SetTickObserver(TTickObserver observer, void* context) {
        m_observer = observer;
        m_observerContext = context;
    }
    void Loaded() override;

    // Source priority of all clocks: between the toolkit's resize (110) and redraw (120).
    static constexpr int kPriority = 115;

    // While one of these lives, clocks that start take its instant as their start, so
    // that equal intervals fall due together.
    class StartTogether {
    public:
        StartTogether();
        ~StartTogether();
        StartTogether(const StartTogether&) = delete;
        StartTogether& operator=(const StartTogether&) = delete;
    };

private:
    friend class ClockSchedule;
    void Restart();
    void Stop();

    bool m_enabled = true;
    uint32_t m_interval = 1000;
    TNotifyEvent m_onTimer;
    bool m_loading = true;
    bool m_running = false;
    bool m_due = false;      // due in the wake-up being dispatched
    bool m_tickedInWake = false; // has ticked in the wake-up being dispatched
    int64_t m_nextDue = 0;   // monotonic nanoseconds
    int64_t m_period = 0;    // nanoseconds
    uint64_t m_ticksDelivered = 0;
    TTickObserver m_observer = nullptr;
    void* m_observerContext = nullptr;
};
