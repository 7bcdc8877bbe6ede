/*
 * Pins down how doubles become text and how text is read back. Output is the shortest text that
 * reads back to the same bits; whole values keep ".0"; the plain form runs from 1e-4 inclusive up
 * to, but not including, 1e16, with exponent form outside that range; and non-finite values are
 * written as "inf", "-inf" and "nan". Parsing allows surrounding blanks and one optional sign,
 * turns overflow into infinity and underflow into zero, and rejects trailing text, hexadecimal,
 * commas and doubled signs.
 */
#include "numeric/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct FormatCase {
    double value;
    const char* text;
};

class FormatDouble : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatDouble, WritesShortestText) {
    EXPECT_EQ(NumberText::formatDouble(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatDouble,
    ::testing::Values(
        // Whole values keep a ".0".
        FormatCase{100000.0, "100000.0"}, FormatCase{0.0, "0.0"}, FormatCase{-0.0, "-0.0"},
        FormatCase{1.0, "1.0"}, FormatCase{-42.0, "-42.0"},
        // Shortest digits that read back.
        FormatCase{0.1, "0.1"}, FormatCase{546.07, "546.07"},
        FormatCase{1.0 / 3.0, "0.3333333333333333"}, FormatCase{0.1 + 0.2, "0.30000000000000004"},
        // The lower boundary of the plain form is 1e-4 inclusive.
        FormatCase{1e-4, "0.0001"}, FormatCase{0.00012, "0.00012"}, FormatCase{5e-05, "5e-05"},
        FormatCase{9.99e-05, "9.99e-05"}, FormatCase{1.234567e-05, "1.234567e-05"},
        FormatCase{-1.5e-05, "-1.5e-05"}, FormatCase{1e-300, "1e-300"},
        // The upper boundary: below 1e16 plain, from 1e16 exponent form.
        FormatCase{9999999999999998.0, "9999999999999998.0"},
        FormatCase{1e15, "1000000000000000.0"}, FormatCase{1e16, "1e+16"},
        FormatCase{1.5e16, "1.5e+16"},
        FormatCase{1.7976931348623157e308, "1.7976931348623157e+308"}, FormatCase{5e-324, "5e-324"},
        // Non-finite values.
        FormatCase{std::numeric_limits<double>::infinity(), "inf"},
        FormatCase{-std::numeric_limits<double>::infinity(), "-inf"},
        FormatCase{std::numeric_limits<double>::quiet_NaN(), "nan"}));

TEST(FormatDoubleRoundTrip, ReadsBackToTheSameBits) {
    // The list includes the smallest subnormal, the smallest normal double and
    // 12345678901234567.0, which is not exactly representable and so needs seventeen digits to
    // read back.
    const double values[] = {0.1,
                             2.0 / 3.0,
                             123456.789,
                             6.02214076e23,
                             1.602176634e-19,
                             4.9406564584124654e-324,
                             2.2250738585072014e-308,
                             1e22,
                             1e23,
                             -987.654321e-7,
                             65535.0,
                             0.000999999,
                             12345678901234567.0};
    for (double v : values) {
        const std::string text = NumberText::formatDouble(v);
        const auto back = NumberText::parseDouble(text);
        ASSERT_TRUE(back.has_value()) << text;
        // The sign is compared on its own, because == treats -0.0 and 0.0 as equal.
        EXPECT_EQ(std::signbit(*back), std::signbit(v)) << text;
        EXPECT_EQ(*back, v) << text;
    }
}

TEST(ParseDouble, AcceptsNumbersAndRejectsGarbage) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // "1e400" is accepted as infinity and "1e-400" as zero, not refused as out of range.
    const Case cases[] = {
        {"42", true, 42.0},          {"  -3.5 ", true, -3.5},
        {"+7", true, 7.0},           {"1e-5", true, 1e-5},
        {"5E+02", true, 500.0},      {".5", true, 0.5},
        {"1e400", true, HUGE_VAL},   {"1e-400", true, 0.0},
        {"-1e400", true, -HUGE_VAL}, {"", false, 0},
        {"   ", false, 0},           {"abc", false, 0},
        {"1.2.3", false, 0},         {"12abc", false, 0},
        {"--1", false, 0},           {"+-1", false, 0},
        {"0x10", false, 0},          {"1,5", false, 0},
    };
    for (const auto& c : cases) {
        const auto parsed = NumberText::parseDouble(std::string_view(c.text));
        EXPECT_EQ(parsed.has_value(), c.ok) << c.text;
        // The value is checked only where success was expected and the parse succeeded, so a wrong
        // outcome is reported once, by the line above.
        if (c.ok && parsed) {
            EXPECT_EQ(*parsed, c.value) << c.text;
        }
    }
}

TEST(ParseDouble, ReadsNonFiniteWords) {
    EXPECT_TRUE(std::isnan(*NumberText::parseDouble(std::string_view("nan"))));
    EXPECT_EQ(*NumberText::parseDouble(std::string_view("inf")), HUGE_VAL);
    // The spelled-out word "Infinity" with a sign is accepted as well as "inf".
    EXPECT_EQ(*NumberText::parseDouble(std::string_view("-Infinity")), -HUGE_VAL);
}

} // namespace
