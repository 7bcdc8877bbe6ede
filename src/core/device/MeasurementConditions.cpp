#include "MeasurementConditions.h"

#include <cmath>

namespace {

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
    const int averaging = static_cast<int>(
        std::lround(numberOf(configuration, QStringLiteral("Averaging Number")).value_or(1.0)));
    return MeasurementConditions(*itime, accumulation, averaging, measured);
}

QString MeasurementConditions::numberText(double value) {
    return QString::number(value, 'g', 12);
}

QStringList MeasurementConditions::differences(const MeasurementConditions& now) const {
    QStringList differences;
    // The device holds whole microseconds: closer times are the same time.
    if (std::fabs(itime_ms_ - now.itime_ms_) >= 0.0005)
        differences << QStringLiteral("%1 ms ≠ %2 ms")
                           .arg(numberText(itime_ms_), numberText(now.itime_ms_));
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
