/*
 * Holds the integration time, accumulation and averaging a spectrum was measured with, and
 * compares them with the settings now in force. They are read from a configuration record or from
 * a file's metadata. fromMetadata rebuilds a configuration record and hands it to
 * fromConfiguration, so both paths share one parser. differences() lists what changed, and
 * staleWarning() turns the differences of the tables a measurement type uses into one sentence.
 */
#include "MeasurementConditions.h"

#include "data/Spectrum.h"
#include "protocol/DeviceCommands.h"

#include <cmath>

namespace {

// The first entry with the key decides: a value that does not convert to a finite number gives no
// value, the same as a missing key.
std::optional<double> numberOf(const ExperimentConfiguration& configuration, const QString& key) {
    for (const auto& [name, value] : configuration) {
        if (name != key)
            continue;
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok || !std::isfinite(number))
            return std::nullopt;
        return number;
    }
    return std::nullopt;
}

} // namespace

MeasurementConditions::MeasurementConditions(double itime_ms, int accumulation, int averaging,
                                             const QDateTime& measured)
    : itime_ms_(itime_ms)
    , accumulation_(accumulation)
    , averaging_(averaging)
    , measured_(measured) {}

std::optional<MeasurementConditions>
MeasurementConditions::fromConfiguration(const ExperimentConfiguration& configuration,
                                         const QDateTime& measured) {
    const auto itime = numberOf(configuration, QStringLiteral("Integration Time (ms)"));
    if (!itime)
        return std::nullopt;
    // Counts never committed are the start values, 1 each.
    const int accumulation = static_cast<int>(
        std::lround(numberOf(configuration, QStringLiteral("Accumulation Number")).value_or(1.0)));
    // Counts are rounded to the nearest whole number, so 2.6 gives 3. A count that is not a number
    // also falls back to 1, so only the integration time can make the record fail.
    const int averaging = static_cast<int>(
        std::lround(numberOf(configuration, QStringLiteral("Averaging Number")).value_or(1.0)));
    return MeasurementConditions(*itime, accumulation, averaging, measured);
}

std::optional<MeasurementConditions>
MeasurementConditions::fromMetadata(const QMap<QString, QString>& metadata) {
    ExperimentConfiguration configuration;
    // Only these three keys are copied, as texts that numberOf converts through QVariant; any
    // other metadata is ignored.
    for (const char* key : {"Integration Time (ms)", "Accumulation Number", "Averaging Number"}) {
        const QString name = QString::fromLatin1(key);
        if (metadata.contains(name))
            configuration.append({name, metadata.value(name)});
    }
    // A timestamp that cannot be read leaves measured() invalid, and description() then leaves out
    // the measured part.
    const auto measured = Spectrum::timestampFromText(metadata.value(QStringLiteral("Timestamp")));
    return fromConfiguration(configuration, measured.value_or(QDateTime()));
}

QString MeasurementConditions::staleWarning(const QString& mode,
                                            const std::optional<MeasurementConditions>& background,
                                            const std::optional<MeasurementConditions>& reference,
                                            const std::optional<MeasurementConditions>& now) {
    if (!now)
        return {};
    const QStringList types = DeviceCommands::MEASUREMENTS();
    // Which tables a type uses goes by its place in DeviceCommands::MEASUREMENTS(). Every known
    // type but the first uses the background, and only the fourth and fifth also use the
    // reference. An unknown mode uses neither and gets no warning.
    const bool uses_background = types.contains(mode) && mode != types.at(0);
    const bool uses_reference = mode == types.at(3) || mode == types.at(4);
    QStringList stale;
    // Adds one clause per stale table, such as "the background (accumulation 1 ≠ 5)"; a table that
    // is not used, or whose conditions are not known, adds nothing.
    const auto add = [&](bool used, const std::optional<MeasurementConditions>& table,
                         const QString& what) {
        if (!used || !table)
            return;
        const QStringList differences = table->differences(*now);
        if (!differences.isEmpty())
            stale
                << QStringLiteral("the %1 (%2)").arg(what, differences.join(QStringLiteral(", ")));
    };
    add(uses_background, background, QStringLiteral("background"));
    add(uses_reference, reference, QStringLiteral("reference"));
    if (stale.isEmpty())
        return {};
    // With both tables stale the clauses join with "and" and take "were": "the background (…) and
    // the reference (…) were measured…".
    return QStringLiteral("Warning: %1 %2 measured with other settings than those in force; %3 "
                          "values may be off.")
        .arg(stale.join(QStringLiteral(" and ")),
             stale.size() > 1 ? QStringLiteral("were") : QStringLiteral("was"), mode);
}

QString MeasurementConditions::numberText(double value) {
    // Twelve significant digits with trailing zeros dropped: 100 shows as "100", and 0.1 + 0.2
    // shows as "0.3" instead of its binary rounding.
    return QString::number(value, 'g', 12);
}

// Each setting is compared on its own, in the order time, accumulation, averaging. 12.4 ms and
// 12.4003 ms count as equal; 12.4 and 12.401 do not.
QStringList MeasurementConditions::differences(const MeasurementConditions& now) const {
    QStringList differences;
    // The device holds whole microseconds: closer times are the same time.
    if (std::fabs(itime_ms_ - now.itime_ms_) >= 0.0005)
        differences << QStringLiteral("%1 ms ≠ %2 ms")
                           .arg(numberText(itime_ms_), numberText(now.itime_ms_));
    // Counts are compared exactly, with no tolerance.
    if (accumulation_ != now.accumulation_)
        differences
            << QStringLiteral("accumulation %1 ≠ %2").arg(accumulation_).arg(now.accumulation_);
    if (averaging_ != now.averaging_)
        differences << QStringLiteral("averaging %1 ≠ %2").arg(averaging_).arg(now.averaging_);
    return differences;
}

QString MeasurementConditions::description() const {
    QString text = QStringLiteral("%1 ms, accumulation %2, averaging %3")
                       .arg(numberText(itime_ms_))
                       .arg(accumulation_)
                       .arg(averaging_);
    if (measured_.isValid())
        text += QStringLiteral(", measured %1")
                    .arg(measured_.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    return text;
}
