#include "device/MeasurementConditions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

ExperimentConfiguration record(const QVariant& itime, const QVariant& accumulation,
                               const QVariant& averaging) {
    return {{QStringLiteral("Integration Time (ms)"), itime},
            {QStringLiteral("Accumulation Number"), accumulation},
            {QStringLiteral("Averaging Number"), averaging},
            {QStringLiteral("Delay Time"), 0},
            {QStringLiteral("Trigger Mode"), QStringLiteral("Internal")},
            {QStringLiteral("Measurement Type"), QStringLiteral("Intensity")}};
}

TEST(MeasurementConditions, ReadsMeasuredAndLoadedRecords) {
    // As measured: numbers, counts never committed as whole numbers.
    const auto measured = MeasurementConditions::fromConfiguration(record(100.0, 1, 1));
    ASSERT_TRUE(measured);
    EXPECT_EQ(measured->itimeMs(), 100.0);
    EXPECT_EQ(measured->accumulation(), 1);
    EXPECT_EQ(measured->averaging(), 1);
    // As read from a file: texts.
    const auto loaded = MeasurementConditions::fromConfiguration(
        record(QStringLiteral("12.4"), QStringLiteral("5.0"), QStringLiteral("3.0")));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->itimeMs(), 12.4);
    EXPECT_EQ(loaded->accumulation(), 5);
    EXPECT_EQ(loaded->averaging(), 3);
    // No integration time known, or not a number: nothing to compare with.
    EXPECT_FALSE(MeasurementConditions::fromConfiguration(record(QVariant(), 1, 1)));
    EXPECT_FALSE(MeasurementConditions::fromConfiguration(record(QStringLiteral("fast"), 1, 1)));
    EXPECT_FALSE(MeasurementConditions::fromConfiguration({}));
}

TEST(MeasurementConditions, DifferencesNameWhatChanged) {
    const struct {
        MeasurementConditions now;
        std::string expected;
    } cases[] = {
        {{100.0, 1, 1}, ""},
        {{100.0004, 1, 1}, ""}, // within the device's microsecond
        {{12.4, 1, 1}, "100 ms ≠ 12.4 ms"},
        {{100.0, 5, 1}, "accumulation 1 ≠ 5"},
        {{100.0, 1, 3}, "averaging 1 ≠ 3"},
        {{0.05, 20, 99}, "100 ms ≠ 0.05 ms|accumulation 1 ≠ 20|averaging 1 ≠ 99"},
    };
    const MeasurementConditions background(100.0, 1, 1);
    for (const auto& c : cases) {
        EXPECT_EQ(background.differences(c.now).join(QLatin1Char('|')).toStdString(), c.expected)
            << c.expected;
    }
}

TEST(MeasurementConditions, DescriptionSaysWhen) {
    EXPECT_EQ(MeasurementConditions(12.4, 2, 3).description().toStdString(),
              "12.4 ms, accumulation 2, averaging 3");
    const QDateTime when(QDate(2026, 12, 17), QTime(10, 3, 22));
    EXPECT_EQ(MeasurementConditions(100.0, 1, 1, when).description().toStdString(),
              "100 ms, accumulation 1, averaging 1, measured 2026-12-17 10:03:22");
}

} // namespace
