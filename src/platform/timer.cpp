#include "platform/timer.h"

#include "platform/application.h"
#include "platform/faults.h"
#include "platform/sysutils.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int64_t kNanosecondsPerMillisecond = 1000000;

int g_startTogetherDepth = 0;
int64_t g_commonStart = 0;

gboolean OnReady(gint fd, GIOCondition, gpointer);

} // namespace

// The one kernel timer behind every clock: an absolute one-shot expiry at the earliest
// due tick, re-armed after each wake-up.
class ClockSchedule {
public:
    static ClockSchedule& Instance() {
        static ClockSchedule schedule;
        return schedule;
    }

    ~ClockSchedule() {
        if (m_source) {
            g_source_destroy(m_source);
            g_source_unref(m_source);
        }
        if (m_fd >= 0)
            close(m_fd);
    }

    // False when the system gives no timer.
    bool Start(TTimer& timer, int64_t start) {
        if (RequestFails(TResourceFault::Clock) || !Open())
            return false;
        timer.m_period = int64_t(timer.m_interval) * kNanosecondsPerMillisecond;
        timer.m_nextDue = start + timer.m_period;
        timer.m_due = false;
        if (std::find(m_running.begin(), m_running.end(), &timer) == m_running.end())
            m_running.push_back(&timer);
        return Arm();
    }

    void Stop(TTimer& timer) {
        timer.m_due = false;
        std::erase(m_running, &timer);
        Arm();
    }

    void Dispatch() noexcept {
        // Nothing to read when re-armed since it became ready: the due instants decide.
        uint64_t expirations = 0;
        [[maybe_unused]] const ssize_t drained = read(m_fd, &expirations, sizeof expirations);
        int64_t now = MonotonicNanoseconds();
        Application->ServeOverdueRepaints(now);
        for (TTimer* timer : m_running) {
            timer->m_due = timer->m_nextDue <= now;
            timer->m_tickedInWake = false;
        }
        // A clock that falls due while this wake-up's handlers run still ticks in it, so
        // before the loop's idle-end, but only once: a handler slower than its own
        // interval must not keep the wake-up going.
        while (DeliverDue(now)) {
            now = MonotonicNanoseconds();
            if (!MarkDueSince(now))
                break;
            Application->ServeOverdueRepaints(now);
        }
        Arm();
    }

private:
    ClockSchedule() { m_running.reserve(8); }

    bool Open() {
        if (m_fd >= 0)
            return true;
        m_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (m_fd < 0)
            return false;
        m_source = g_unix_fd_source_new(m_fd, G_IO_IN);
        g_source_set_priority(m_source, TTimer::kPriority);
        // The error report's own loop, opened from a tick, keeps the clocks going.
        g_source_set_can_recurse(m_source, TRUE);
        g_source_set_callback(m_source, G_SOURCE_FUNC(OnReady), this, nullptr);
        g_source_attach(m_source, nullptr);
        return true;
    }

    // Ticks every clock marked due; false when a tick failed and the pass is dropped.
    bool DeliverDue(int64_t now) noexcept {
        // A handler may start, stop or release clocks: look for the next due one afresh.
        while (TTimer* timer = NextDue()) {
            timer->m_due = false;
            timer->m_tickedInWake = true;
            const int64_t missed = (now - timer->m_nextDue) / timer->m_period;
            timer->m_nextDue += (missed + 1) * timer->m_period;
            ++timer->m_ticksDelivered;
            if (timer->m_observer)
                timer->m_observer(timer->m_observerContext, now);
            Application->DeliverTick(timer, timer->m_onTimer);
            // The loop drops the rest of a failed pass; clocks still due tick in the next.
            if (Application->PassFailed())
                return false;
        }
        return true;
    }

    // Marks the clocks that have not ticked in this wake-up and are due by now.
    bool MarkDueSince(int64_t now) noexcept {
        bool any = false;
        for (TTimer* timer : m_running)
            if (!timer->m_tickedInWake && timer->m_nextDue <= now) {
                timer->m_due = true;
                any = true;
            }
        return any;
    }

    TTimer* NextDue() const {
        for (TTimer* timer : m_running)
            if (timer->m_due)
                return timer;
        return nullptr;
    }

    bool Arm() {
        if (m_fd < 0)
            return true;
        itimerspec expiry{};
        if (!m_running.empty()) {
            int64_t earliest = m_running.front()->m_nextDue;
            for (TTimer* timer : m_running)
                earliest = std::min(earliest, timer->m_nextDue);
            // A due instant already past fires at once; zero would disarm instead.
            earliest = std::max<int64_t>(earliest, 1);
            expiry.it_value.tv_sec = time_t(earliest / kNanosecondsPerSecond);
            expiry.it_value.tv_nsec = long(earliest % kNanosecondsPerSecond);
        }
        return timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &expiry, nullptr) == 0;
    }

    int m_fd = -1;
    GSource* m_source = nullptr;
    std::vector<TTimer*> m_running; // in the order they started
};

namespace {
gboolean OnReady(gint, GIOCondition, gpointer schedule) {
    static_cast<ClockSchedule*>(schedule)->Dispatch();
    return G_SOURCE_CONTINUE;
}
} // namespace

TTimer::StartTogether::StartTogether() {
    if (g_startTogetherDepth++ == 0)
        g_commonStart = MonotonicNanoseconds();
}

TTimer::StartTogether::~StartTogether() { --g_startTogetherDepth; }

TTimer::TTimer(TComponent* owner) : TComponent(owner) {}

TTimer::~TTimer() { Stop(); }

void TTimer::SetEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    Restart();
}

void TTimer::SetInterval(uint32_t milliseconds) {
    if (milliseconds == m_interval)
        return;
    m_interval = milliseconds;
    Restart();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
    m_onTimer = std::move(handler);
    Restart();
}

void TTimer::Loaded() {
    m_loading = false;
    Restart();
}

void TTimer::Stop() {
    if (!m_running)
        return;
    ClockSchedule::Instance().Stop(*this);
    m_running = false;
}

void TTimer::Restart() {
    Stop();
    if (m_loading || !m_enabled || m_interval == 0 || !m_onTimer)
        return;
    const int64_t start = g_startTogetherDepth > 0 ? g_commonStart : MonotonicNanoseconds();
    m_running = true;
    if (!ClockSchedule::Instance().Start(*this, start)) {
        Stop();
        throw EOutOfResources("No timers available");
    }
}
