/*
 * Measures a cell's link figures as the difference between two marks of the window connection's
 * counters, one taken at Start and one at Finish, plus the round trips the probe saw between the
 * two times.
 */
#include "links/link_meter.h"

#include "figures/tick_statistics.h"
#include "platform/sysutils.h"

#include <algorithm>
#include <linux/sockios.h>
#include <sys/ioctl.h>

int64_t LinkMeter::Backlog() const {
    int unsent = 0;
    // A failed ioctl counts as nothing unsent.
    if (ioctl(m_socket, SIOCOUTQ, &unsent) != 0)
        unsent = 0;
    return int64_t(unsent) + int64_t(m_link.Line().Overdue(XLink::kWindowConnection));
}

LinkMeter::Mark LinkMeter::Now() const {
    const DelayLine& line = m_link.Line();
    constexpr size_t window = XLink::kWindowConnection;
    return {MonotonicNanoseconds(), line.Bytes(window, DelayLine::TWay::ToServer),
            line.Bytes(window, DelayLine::TWay::FromServer), line.Replies(window)};
}

void LinkMeter::Start() {
    m_start = Now();
}

LinkCell LinkMeter::Finish(int32_t frames, bool drained) const {
    const Mark end = Now();
    LinkCell cell;
    std::vector<double> trips = m_link.Probe().Between(m_start.at, end.at);
    std::sort(trips.begin(), trips.end());
    if (!trips.empty()) {
        cell.roundTripMedianMs = Percentile(trips, 50);
        cell.roundTripP99Ms = Percentile(trips, 99);
    }
    if (frames > 0) {
        // Bytes each way over the stretch, per frame; left unset when no frame was made, which
        // also avoids dividing by zero.
        cell.bytesPerFrameToServer = double(end.toServer - m_start.toServer) / frames;
        cell.bytesPerFrameFromServer = double(end.fromServer - m_start.fromServer) / frames;
    }
    const double seconds = double(end.at - m_start.at) / kNanosecondsPerSecond;
    // Replies counted in the stretch per second: 600 over 2 s give 300.
    cell.waitsPerS = seconds > 0 ? double(end.replies - m_start.replies) / seconds : 0;
    cell.backlogBytes = Backlog();
    cell.drained = drained;
    return cell;
}
