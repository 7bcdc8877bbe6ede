/*
 * Tests how the integration time, accumulation and averaging of a measurement are read from an
 * experiment configuration or from a spectrum file's metadata, compared, described, and turned
 * into a warning when a background or reference table was taken under other settings than those in
 * force. A missing or non-numeric integration time gives no conditions, and any comparison with
 * unknown conditions gives no warning. Which tables a measurement type depends on decides whose
 * staleness is reported.
 */
#include "device/MeasurementConditions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds a configuration in which only the three compared settings vary; the other entries stay
// fixed.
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
    // The counts arrive as texts such as "5.0" and still read as whole numbers, 5 and 3.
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
    // The receiver's value comes first in each difference, and the differences appear in the order
    // time, accumulation, averaging.
    const MeasurementConditions background(100.0, 1, 1);
    for (const auto& c : cases) {
        EXPECT_EQ(background.differences(c.now).join(QLatin1Char('|')).toStdString(), c.expected)
            << c.expected;
    }
}

TEST(MeasurementConditions, StaleWarningNamesOnlyTheTablesTheTypeUses) {
    const MeasurementConditions old(100.0, 1, 1);
    const MeasurementConditions now(12.4, 1, 1);
    const std::string background = "the background (100 ms ≠ 12.4 ms)";
    const std::string reference = "the reference (100 ms ≠ 12.4 ms)";
    const struct {
        const char* mode;
        bool background_stale;
        bool reference_stale;
        std::string named; // empty: no warning
    } cases[] = {
        {"Intensity", true, true, ""},
        {"Intensity (Background Corrected)", true, true, background + " was"},
        {"Intensity (Sensitivity Corrected)", true, false, background + " was"},
        {"Intensity (Sensitivity Corrected)", false, true, ""},
        {"Transmission/Reflection", false, true, reference + " was"},
        {"Absorption", true, true, background + " and " + reference + " were"},
        {"Absorption", false, false, ""},
        {"Colour", true, true, ""},
    };
    for (const auto& c : cases) {
        const QString mode = QString::fromLatin1(c.mode);
        // Each table is given the old settings when it should be stale and the current ones
        // otherwise; the last argument is the current settings.
        const QString warning = MeasurementConditions::staleWarning(
            mode, c.background_stale ? old : now, c.reference_stale ? old : now, now);
        // Intensity and Colour use no table; background-corrected and sensitivity-corrected modes
        // use only the background, Transmission/Reflection only the reference, and Absorption
        // both, with "were" for two tables.
        const std::string expected =
            c.named.empty()
                ? ""
                : "Warning: " + c.named + " measured with other settings than those in force; " +
                      c.mode + " values may be off.";
        EXPECT_EQ(warning.toStdString(), expected) << c.mode;
    }
    // Tables of unknown settings, or settings now unknown, warn of nothing.
    EXPECT_TRUE(
        MeasurementConditions::staleWarning(QStringLiteral("Absorption"), {}, {}, now).isEmpty());
    EXPECT_TRUE(
        MeasurementConditions::staleWarning(QStringLiteral("Absorption"), old, old, {}).isEmpty());
}

TEST(MeasurementConditions, ReadsASpectrumFilesMetadata) {
    // Metadata values are all texts; the averaging count "4.0" reads as 4, and the timestamp uses
    // a month name.
    const auto read = MeasurementConditions::fromMetadata(
        {{QStringLiteral("Integration Time (ms)"), QStringLiteral("2.5")},
         {QStringLiteral("Accumulation Number"), QStringLiteral("1")},
         {QStringLiteral("Averaging Number"), QStringLiteral("4.0")},
         {QStringLiteral("Timestamp"), QStringLiteral("2024-Mar-05 14:03:22")}});
    ASSERT_TRUE(read);
    EXPECT_EQ(read->itimeMs(), 2.5);
    EXPECT_EQ(read->averaging(), 4);
    EXPECT_EQ(read->measured(), QDateTime(QDate(2024, 3, 5), QTime(14, 3, 22)));
    EXPECT_FALSE(MeasurementConditions::fromMetadata({}));
}

TEST(MeasurementConditions, DescriptionSaysWhen) {
    EXPECT_EQ(MeasurementConditions(12.4, 2, 3).description().toStdString(),
              "12.4 ms, accumulation 2, averaging 3");
    const QDateTime when(QDate(2026, 12, 17), QTime(10, 3, 22));
    // A measurement time, when known, is added after the counts as "measured" with a date and time
    // stamp.
    EXPECT_EQ(MeasurementConditions(100.0, 1, 1, when).description().toStdString(),
              "100 ms, accumulation 1, averaging 1, measured 2026-12-17 10:03:22");
}

} // namespace
