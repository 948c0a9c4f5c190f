#pragma once
// A repeating clock that ticks on the GUI thread, driven by the event loop.
//
// Ticks keep to the interval (an absolute periodic kernel timer, not "interval after the
// last handler"); ticks missed while the loop was busy are merged into one. Setting
// Enabled or Interval to the value it has does nothing; any other change restarts the
// clock, so the next tick comes one full interval later. A clock runs while it is
// enabled, has an interval above 0 and has a tick handler. While its owner reads a form
// description the clock waits; it starts when reading is complete. A tick never comes
// after the clock is released.
#include "platform/events.h"
#include "platform/object.h"

#include <cstdint>

struct _GSource;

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
    void Loaded() override;

    // Source priority of all clocks: below the toolkit's resize and redraw work, so that a
    // clock that is always due cannot starve the paints.
    static constexpr int kPriority = 125;

    // The clock's wake-up; public only for the toolkit callback.
    static int Dispatch(int fd, unsigned condition, void* self) noexcept;

private:
    void Restart();
    void Stop();

    bool m_enabled = true;
    uint32_t m_interval = 1000;
    TNotifyEvent m_onTimer;
    bool m_loading = true;
    bool m_running = false;
    uint64_t m_ticksDelivered = 0;
    int m_fd = -1;
    _GSource* m_source = nullptr;
};
