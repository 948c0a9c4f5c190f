#pragma once
// The toolkit stops drawing a window from the moment it asks the X server for a new size
// until the server's ConfigureNotify for that request comes back. The server sends none
// for a request that changes nothing, which rapid resizing can produce (the window
// already had the size, from an earlier request whose notify was still on its way); the
// window would then never be drawn again. Called when the loop goes idle: a window that
// has waited kConfigureWaitBound for a notify, with none queued after a round trip to the
// server, is sent its real geometry, as a window manager would answer a request it leaves
// as it is.
#include <cstdint>

struct _GtkWidget;

// The forms' windows are watched from their making to their release.
void WatchConfigureWaits(_GtkWidget* window);
void UnwatchConfigureWaits(_GtkWidget* window);
void ReleaseStalledConfigureWaits(int64_t now);    // monotonic nanoseconds
constexpr int64_t kConfigureWaitBound = 200000000; // nanoseconds
