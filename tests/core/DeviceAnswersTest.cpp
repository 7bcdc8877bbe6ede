/*
 * Exercises the DeviceAnswers parsers with gtest value-parameterized suites. Each case table pairs
 * a raw device answer with the value it should yield, or std::nullopt where it must be refused.
 * The same answer text is checked against the trailing-number, integration-time and sensitivity
 * parsers together. Wavelength lists are checked with plain tests.
 */
#include "protocol/DeviceAnswers.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// expected is std::nullopt where parsePixel must refuse the line.
struct PixelCase {
    const char* line;
    std::optional<int> expected;
};

class PixelAnswer : public ::testing::TestWithParam<PixelCase> {};

TEST_P(PixelAnswer, ReadsTheSecondPieceAsAWholeNumber) {
    EXPECT_EQ(DeviceAnswers::parsePixel(QByteArray(GetParam().line)), GetParam().expected)
        << GetParam().line;
}

// "<a:5:7>" giving 5 shows only the piece after the first colon counts. The int limits are
// accepted while 2147483648 is refused, so values must fit int. The minimum is written as
// -2147483647 - 1 because the literal 2147483648 does not fit int.
INSTANTIATE_TEST_SUITE_P(
    Lines, PixelAnswer,
    ::testing::Values(PixelCase{"<startpixel:0>", 0}, PixelCase{"<endpixel:3693>\n", 3693},
                      PixelCase{"<endpixel: 12 >\n", 12}, PixelCase{"<startpixel:-4>", -4},
                      PixelCase{"<a:5:7>", 5},
                      // A carriage return before the line feed is not stripped.
                      PixelCase{"<endpixel:3693>\r\n", std::nullopt}, PixelCase{"", std::nullopt},
                      PixelCase{"\n", std::nullopt}, PixelCase{"<endpixel>", std::nullopt},
                      PixelCase{"<endpixel:>", std::nullopt},
                      PixelCase{"<endpixel:12.5>", std::nullopt},
                      PixelCase{"<endpixel:abc>", std::nullopt},
                      PixelCase{"<endpixel:99999999999>", std::nullopt},
                      PixelCase{"<endpixel:2147483647>", 2147483647},
                      PixelCase{"<endpixel:-2147483648>", -2147483647 - 1},
                      PixelCase{"<endpixel:2147483648>", std::nullopt}));

// number is what parseTrailingNumber and parseSensitivity must return, and itime is what
// parseItime must return.
struct NumberCase {
    const char* answer;
    std::optional<double> number;
    std::optional<qint64> itime;
};

class TrailingNumber : public ::testing::TestWithParam<NumberCase> {};

// parseSensitivity gets the same bytes as a QByteArray rather than a QString.
TEST_P(TrailingNumber, ReadsTheTextAfterTheLastColonWithoutItsLastCharacter) {
    const NumberCase& c = GetParam();
    const QString answer = QString::fromUtf8(c.answer);
    EXPECT_EQ(DeviceAnswers::parseTrailingNumber(answer), c.number) << c.answer;
    EXPECT_EQ(DeviceAnswers::parseItime(answer), c.itime) << c.answer;
    EXPECT_EQ(DeviceAnswers::parseSensitivity(QByteArray(c.answer)), c.number) << c.answer;
}

// The -2.7 to -2 and 100000.5 to 100000 cases show itime truncates toward zero. 1e300 keeps a
// number but loses its itime, since it overflows qint64. Outer blanks and the trailing "\r\n" are
// trimmed before the last character is dropped. "12345>" needs no colon.
INSTANTIATE_TEST_SUITE_P(Answers, TrailingNumber,
                         ::testing::Values(NumberCase{"<itime:100000.5>", 100000.5, 100000},
                                           NumberCase{"<itime:100000>\r\n", 100000.0, 100000},
                                           NumberCase{"  <corr@320:1.25>  ", 1.25, 1},
                                           NumberCase{"<itime:1e3>", 1000.0, 1000},
                                           NumberCase{"<itime:-2.7>", -2.7, -2},
                                           NumberCase{"<x:y:0.5>", 0.5, 0},
                                           NumberCase{"12345>", 12345.0, 12345},
                                           NumberCase{"<itime:abc>", std::nullopt, std::nullopt},
                                           NumberCase{"<itime:>", std::nullopt, std::nullopt},
                                           NumberCase{"<itime:", std::nullopt, std::nullopt},
                                           NumberCase{"", std::nullopt, std::nullopt},
                                           NumberCase{"<itime:nan>", std::nullopt, std::nullopt},
                                           NumberCase{"<itime:inf>", std::nullopt, std::nullopt},
                                           NumberCase{"<itime:1e300>", 1e300, std::nullopt}));

TEST(WavelengthAnswer, ReadsCommaSeparatedNumbersWithBlanks) {
    const auto values = DeviceAnswers::parseWavelengths("340.0, 340.5 ,341\n", 3);
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(*values, (QVector<double>{340.0, 340.5, 341.0}));
}

// Each case makes the whole line fail, not just the bad piece.
TEST(WavelengthAnswer, RefusesAnyPieceThatIsNoFiniteNumber) {
    for (const char* line : {"", "\n", "1,,2", "1,2,", "1, x, 3", "1, nan", "inf", "1;2"})
        EXPECT_FALSE(DeviceAnswers::parseWavelengths(line, 5).has_value()) << line;
}

// With 100001 pieces and 10 expected, 11 values come back, so parsing halts once the count is
// exceeded.
TEST(WavelengthAnswer, StopsOneNumberPastTheExpectedCount) {
    QByteArray line;
    for (int i = 0; i < 100000; ++i)
        line += QByteArray::number(i) + ',';
    line += "0";
    const auto values = DeviceAnswers::parseWavelengths(line, 10);
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(values->size(), 11);
}

} // namespace
