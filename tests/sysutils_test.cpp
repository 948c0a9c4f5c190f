/*
 * Pins down the text-to-integer and number-formatting helpers. StrToInt must accept an optional
 * sign and decimal digits within 32-bit range, and throw EConvertError with a fixed message for
 * anything else. FormatWhole must round to a whole number and append the given unit. TimeStamp
 * must count days in whole milliseconds.
 */
#include "platform/errors.h"
#include "platform/sysutils.h"

#include <gtest/gtest.h>

#include <cmath>

#include <optional>
#include <string>

namespace {

TEST(StrToInt, AcceptsASignAndDecimalDigits) {
    struct Case {
        const char* text;
        int32_t value;
    };
    // -2147483647 - 1 gives the lowest 32-bit value as an int expression, with no literal outside
    // int's range.
    for (Case c : {Case{"0", 0}, Case{"1000", 1000}, Case{"+5", 5}, Case{"-0", 0}, Case{"007", 7},
                   Case{"-17", -17}, Case{"2147483647", 2147483647},
                   Case{"-2147483648", -2147483647 - 1}})
        EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
}

TEST(StrToInt, RejectsEverythingElseWithTheConversionMessage) {
    // Ten thousand digits, far beyond 64-bit range; it must still be rejected, with the whole text
    // echoed in the message.
    const std::string tooLong(10000, '9');
    for (std::string text :
         {std::string(""), std::string(" "), std::string(" 5"), std::string("5 "), std::string("1a"),
          std::string("a"), std::string("+"), std::string("-"), std::string("2147483648"),
          std::string("-2147483649"), std::string("99999999999999999999"), std::string("1e3"),
          std::string("0x10"), std::string("$10"), std::string("\xd9\xa1\xd9\xa2"),
          std::string("1\t"), std::string("\n"), std::string("\x01" "5"), tooLong}) {
        try {
            StrToInt(text);
            ADD_FAILURE() << "accepted \"" << text << "\"";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "\"" + text + "\" is an invalid integer");
        }
    }
}

TEST(Formatting, WholeNumbersAsPrintfDoes) {
    EXPECT_EQ(FormatWhole(49.7, " Hz"), "50 Hz");
    EXPECT_EQ(FormatWhole(37.2, " %"), "37 %");
    EXPECT_EQ(FormatWhole(0, " Hz"), "0 Hz");
    // -1/86400 rounds to negative zero, and the sign is kept in the text: "-0".
    EXPECT_EQ(FormatWhole(-1.0 / 86400, " Hz"), "-0 Hz");
    // 1e300 prints as all 301 integer digits with no exponent, plus the two characters of the
    // unit.
    EXPECT_EQ(FormatWhole(1e300, " %").size(), 301u + 2u);
    EXPECT_EQ(IntToStr(-2147483647 - 1), "-2147483648");
}

TEST(TimeStamp, MillisecondResolutionInDays) {
    const double a = TimeStamp();
    const double b = TimeStamp();
    EXPECT_GE(b, a);
    // A whole number of milliseconds.
    const double ms = a * 86400000.0;
    // a is in days, so times 86,400,000 it is in milliseconds, and that must lie within 0.001 of
    // an integer.
    EXPECT_NEAR(ms, std::round(ms), 1e-3);
}

} // namespace
