/*
 * Converts between text and 32-bit integers, formats doubles as whole numbers, and reads the
 * monotonic clock in days or nanoseconds.
 */
#include "platform/sysutils.h"

#include "platform/errors.h"

#include <cstdio>
#include <ctime>
#include <limits>

int32_t StrToInt(std::string_view text) {
    auto fail = [&]() {
        std::string message;
        message.reserve(text.size() + 24);
        message.append("\"").append(text).append("\" is an invalid integer");
        return EConvertError(message);
    };
    size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // An empty text, or a lone sign, fails here.
    if (pos == text.size())
        throw fail();
    // Accumulate as a negative number so that -2147483648 fits.
    int64_t value = 0;
    for (; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c < '0' || c > '9')
            throw fail();
        // For "-123" the value goes 0, -1, -12, -123. Checking after each digit stops before the
        // int64 could overflow.
        value = value * 10 - (c - '0');
        if (value < int64_t(std::numeric_limits<int32_t>::min()))
            throw fail();
    }
    // For "2147483648" the loop reaches -2147483648 and passes, then the value fails here once
    // negated.
    if (!negative) {
        value = -value;
        if (value > int64_t(std::numeric_limits<int32_t>::max()))
            throw fail();
    }
    return int32_t(value);
}

std::string IntToStr(int32_t value) { return std::to_string(value); }

std::string FormatWhole(double value, std::string_view suffix) {
    // "%.0f" of a value near the largest double prints over 300 digits; 400 holds any of them.
    char digits[400];
    std::snprintf(digits, sizeof digits, "%.0f", value);
    std::string text(digits);
    text += suffix;
    return text;
}

double TimeStamp() {
    constexpr double kMillisecondsPerDay = 86400000.0;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t milliseconds = int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    // Whole milliseconds over 86400000: 1500 ms gives about 0.0000174 days.
    return double(milliseconds) / kMillisecondsPerDay;
}

int64_t MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}
