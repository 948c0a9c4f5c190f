#pragma once
// Run-time services: integer text conversion, "%.0f" formatting, the time stamp and the
// monotonic clock.
#include <cstdint>
#include <string>
#include <string_view>

// An optional '+' or '-' followed by one or more decimal digits, nothing else (no blanks,
// no other bases), within the signed 32-bit range; anything else raises EConvertError
// with the message «"TEXT" is an invalid integer».
int32_t StrToInt(std::string_view text);

std::string IntToStr(int32_t value);

// printf's "%.0f" of value, followed by suffix (" Hz", " %").
std::string FormatWhole(double value, std::string_view suffix);

// Milliseconds of a monotonic clock, expressed in days: two readings within one
// millisecond are equal, and neither midnight nor a change of the wall clock moves it.
double TimeStamp();

// The monotonic clock in nanoseconds: the time base of the clocks' due instants, and so of
// every time stamp measured beside their ticks.
int64_t MonotonicNanoseconds();
constexpr int64_t kNanosecondsPerSecond = 1000000000;
