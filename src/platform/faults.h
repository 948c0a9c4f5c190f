#pragma once
// Resource failures on request, so that tests can show what the program does when the
// system refuses a clock or the X server a bitmap. Nothing is armed unless a test asks.
enum class TResourceFault { Clock, Bitmap };

// The next count requests for that resource fail as a refusal by the system would.
void FailNextRequests(TResourceFault fault, int count = 1);
// Whether this request is to fail; uses up one armed failure.
bool RequestFails(TResourceFault fault);
