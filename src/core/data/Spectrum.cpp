#include "Spectrum.h"

#include "device/Spectrometer.h"
#include "numeric/SavitzkyGolay.h"

#include <QDate>
#include <QTime>

namespace {

const QString BG = QStringLiteral("Bg");
const QString REF = QStringLiteral("Ref");
const QString MEASUREMENT_TYPE = QStringLiteral("Measurement Type");

// The measurement type a configuration record names; empty when it names none.
QString measurementType(const ExperimentConfiguration& config) {
    for (const auto& entry : config) {
        if (entry.first == MEASUREMENT_TYPE)
            return entry.second.toString();
    }
    return {};
}

} // namespace

Spectrum::Spectrum(int index, const QString& name, const QVector<double>& data,
                   const Spectrometer& device, const std::optional<QString>& spectrum_type)
    : index_(index)
    , name_(name)
    , spectrum_type_(spectrum_type) {
    // Every array below is an implicitly shared QVector: no values are copied.
    const QVector<double> background = device.processor->background_data();
    const QVector<double> reference = device.processor->reference_data();

    if (!spectrum_type_)
        measured_ = data;
    wavs_ = device.wavelengths;
    bg_data_ = spectrum_type_ == BG ? data : background;
    ref_data_ = spectrum_type_ == REF ? data : reference;
    colour_ = Rgb::random_colour();
    timestamp_ = timestampText(QDateTime::currentDateTime());
    device_name_ = device.device_name;
    config_ = device.getExperimentConfiguration();

    if (spectrum_type_)
        return;
    // An ordinary spectrum keeps only the auxiliary arrays its measurement type used.
    const QString mode = measurementType(config_);
    if (mode == QLatin1String("Intensity")) {
        bg_data_ = {};
        ref_data_ = {};
    } else if (mode == QLatin1String("Intensity (Background Corrected)") ||
               mode == QLatin1String("Intensity (Sensitivity Corrected)")) {
        ref_data_ = {};
    }
}

const QVector<double>& Spectrum::data() const {
    if (spectrum_type_ == REF)
        return ref_data_;
    if (spectrum_type_ == BG)
        return bg_data_;
    return measured_;
}

void Spectrum::smoothData(int points, int order) {
    smoothed_data_ = SavitzkyGolay::smooth(data(), points, order);
}

QString Spectrum::timestampText(const QDateTime& time) {
    // A fixed table: the month never follows the user's locale.
    static const char* const MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = time.date();
    const QTime clock = time.time();
    const QLatin1Char zero('0');
    const int month = date.month();
    const QString monthText =
        month >= 1 && month <= 12 ? QLatin1String(MONTHS[month - 1]) : QString();
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(date.year(), 4, 10, zero)
        .arg(monthText)
        .arg(date.day(), 2, 10, zero)
        .arg(clock.hour(), 2, 10, zero)
        .arg(clock.minute(), 2, 10, zero)
        .arg(clock.second(), 2, 10, zero);
}
