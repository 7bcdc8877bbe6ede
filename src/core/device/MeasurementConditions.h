#pragma once

#include "device/ExperimentConfiguration.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The settings that scale a spectrum's counts (integration time, accumulation, averaging) and
// when it was measured: what a background or reference keeps of its measurement, so that a later
// change of the settings can be told apart from the settings it was measured with.
class MeasurementConditions {
public:
    MeasurementConditions(double itime_ms, int accumulation, int averaging,
                          const QDateTime& measured = {});

    // From a configuration record (as the spectrometer gives it, or a spectrum keeps it); no
    // value when the record lacks the integration time or holds something that is not a number.
    static std::optional<MeasurementConditions>
    fromConfiguration(const ExperimentConfiguration& configuration, const QDateTime& measured = {});
    // From a spectrum file's metadata line (key -> text), its timestamp included.
    static std::optional<MeasurementConditions>
    fromMetadata(const QMap<QString, QString>& metadata);

    double itimeMs() const { return itime_ms_; }
    int accumulation() const { return accumulation_; }
    int averaging() const { return averaging_; }
    const QDateTime& measured() const { return measured_; }

    // What differs from `now`, this side first: "100 ms ≠ 12.4 ms", "accumulation 1 ≠ 5",
    // "averaging 1 ≠ 3"; empty when nothing does.
    QStringList differences(const MeasurementConditions& now) const;
    // "100 ms, accumulation 1, averaging 1, measured 2026-12-17 10:03:22".
    QString description() const;

    // A number as these texts show it: 100, 12.4, 0.05.
    static QString numberText(double value);

    // The one-line warning for a measurement of type `mode` whose background or reference (those
    // the type uses) was measured with other settings than `now`: "Warning: the background
    // (100 ms ≠ 12.4 ms) was measured with other settings than those in force; Intensity
    // (Background Corrected) values may be off." Empty when nothing the type uses differs or
    // what it was measured with is not known.
    static QString staleWarning(const QString& mode,
                                const std::optional<MeasurementConditions>& background,
                                const std::optional<MeasurementConditions>& reference,
                                const std::optional<MeasurementConditions>& now);

private:
    double itime_ms_;
    int accumulation_;
    int averaging_;
    QDateTime measured_;
};
