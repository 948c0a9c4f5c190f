#include "platform/timer.h"

#include "platform/application.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {
gboolean OnReady(gint fd, GIOCondition condition, gpointer self) {
    return TTimer::Dispatch(fd, condition, self);
}
} // namespace

TTimer::TTimer(TComponent* owner) : TComponent(owner) {}

TTimer::~TTimer() {
    if (m_source) {
        g_source_destroy(m_source);
        g_source_unref(m_source);
    }
    if (m_fd >= 0)
        close(m_fd);
}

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
    itimerspec off{};
    timerfd_settime(m_fd, 0, &off, nullptr);
    m_running = false;
}

void TTimer::Restart() {
    Stop();
    if (m_loading || !m_enabled || m_interval == 0 || !m_onTimer)
        return;
    if (m_fd < 0) {
        m_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (m_fd < 0)
            throw EOutOfResources("No timers available");
        m_source = g_unix_fd_source_new(m_fd, G_IO_IN);
        g_source_set_priority(m_source, kPriority);
        g_source_set_callback(m_source, G_SOURCE_FUNC(OnReady), this, nullptr);
        g_source_attach(m_source, nullptr);
    }
    itimerspec period{};
    period.it_interval.tv_sec = m_interval / 1000;
    period.it_interval.tv_nsec = long(m_interval % 1000) * 1000000;
    period.it_value = period.it_interval;
    if (timerfd_settime(m_fd, 0, &period, nullptr) != 0)
        throw EOutOfResources("No timers available");
    m_running = true;
}

int TTimer::Dispatch(int fd, unsigned, void* self) noexcept {
    uint64_t expirations = 0;
    if (read(fd, &expirations, sizeof expirations) != sizeof expirations)
        return G_SOURCE_CONTINUE; // disarmed since it became ready: no tick
    auto* timer = static_cast<TTimer*>(self);
    if (timer->m_running && timer->m_onTimer) {
        ++timer->m_ticksDelivered;
        Application->DeliverTick(timer, timer->m_onTimer);
    }
    return G_SOURCE_CONTINUE;
}
