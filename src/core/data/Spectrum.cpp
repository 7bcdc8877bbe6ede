/*
 * Builds a Spectrum from a spectrometer's current state and converts timestamps to and from the
 * form "2024-Mar-05 14:03:09". The constructor stores the given values in one of three arrays
 * according to spectrum_type: the measured array for an ordinary spectrum, the background for "Bg"
 * and the reference for "Ref". data() reads back the same choice, and smoothData filters whichever
 * array that is. timestampText and timestampFromText share the MONTHS table, so text one writes
 * the other reads.
 */
#include "Spectrum.h"

#include "device/Spectrometer.h"
#include "numeric/SavitzkyGolay.h"

#include <QDate>
#include <QTime>

namespace {

// A fixed table: the month never follows the user's locale.
const char* const MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

const QString BG = QStringLiteral("Bg");
const QString REF = QStringLiteral("Ref");
const QString MEASUREMENT_TYPE = QStringLiteral("Measurement Type");

} // namespace

Spectrum::Spectrum(int index, const QString& name, const QVector<double>& data,
                   const Spectrometer& device, const std::optional<QString>& spectrum_type)
    : index_(index)
    , name_(name)
    , spectrum_type_(spectrum_type) {
    // Every array below is an implicitly shared QVector: no values are copied.
    const QVector<double> background = device.processor->background_data();
    const QVector<double> reference = device.processor->reference_data();

    // For "Bg" or "Ref" spectra measured_ stays empty, because data() returns bg_data_ or
    // ref_data_ for them.
    if (!spectrum_type_)
        measured_ = data;
    wavs_ = device.wavelengths;
    // A "Bg" spectrum takes its own values as background and keeps the device's reference; a "Ref"
    // spectrum does the reverse.
    bg_data_ = spectrum_type_ == BG ? data : background;
    ref_data_ = spectrum_type_ == REF ? data : reference;
    // Every constructed spectrum draws a new colour; copies keep theirs.
    colour_ = Rgb::random_colour();
    timestamp_ = timestampText(QDateTime::currentDateTime());
    device_name_ = device.device_name;
    config_ = device.getExperimentConfiguration();

    // "Bg" and "Ref" spectra keep both auxiliary arrays whatever the measurement type.
    if (spectrum_type_)
        return;
    // An ordinary spectrum keeps only the auxiliary arrays its measurement type used.
    const QString mode = configValue(MEASUREMENT_TYPE).toString();
    // "Intensity" drops both arrays, the two corrected types drop only the reference, and any
    // other text, or a missing key (an empty text), keeps both.
    if (mode == QLatin1String("Intensity")) {
        bg_data_ = {};
        ref_data_ = {};
    } else if (mode == QLatin1String("Intensity (Background Corrected)") ||
               mode == QLatin1String("Intensity (Sensitivity Corrected)")) {
        ref_data_ = {};
    }
}

QVariant Spectrum::configValue(const QString& key) const {
    // A linear scan in which the first entry with the key wins, so later duplicates are never
    // returned.
    for (const auto& [name, value] : config_)
        if (name == key)
            return value;
    return {};
}

const QVector<double>& Spectrum::data() const {
    // A type of "Loaded" or no type at all falls through to the measured values.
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
    const QDate date = time.date();
    const QTime clock = time.time();
    const QLatin1Char zero('0');
    const int month = date.month();
    // A month outside 1 to 12 (an invalid date) gives an empty month text rather than indexing
    // past the table.
    const QString monthText =
        month >= 1 && month <= 12 ? QLatin1String(MONTHS[month - 1]) : QString();
    // For example, 5 March 2024 at 14:03:09 gives "2024-Mar-05 14:03:09", each number padded with
    // zeros.
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(date.year(), 4, 10, zero)
        .arg(monthText)
        .arg(date.day(), 2, 10, zero)
        .arg(clock.hour(), 2, 10, zero)
        .arg(clock.minute(), 2, 10, zero)
        .arg(clock.second(), 2, 10, zero);
}

std::optional<QDateTime> Spectrum::timestampFromText(const QString& text) {
    // "2024-Mar-05 14:03:09"
    const QString trimmed = text.trimmed();
    // A length of 20 is 4 year digits, a dash, 3 month letters, a dash, 2 day digits, a blank and
    // 8 for the clock.
    if (trimmed.size() != 20 || trimmed.at(4) != QLatin1Char('-') ||
        trimmed.at(8) != QLatin1Char('-') || trimmed.at(11) != QLatin1Char(' '))
        return std::nullopt;
    int month = 0;
    // The match is exact and case-sensitive, so "mar" leaves month at 0 and is rejected.
    for (int m = 0; m < 12; ++m)
        if (trimmed.midRef(5, 3) == QLatin1String(MONTHS[m]))
            month = m + 1;
    bool year_read = false;
    bool day_read = false;
    const int year = trimmed.midRef(0, 4).toInt(&year_read);
    const int day = trimmed.midRef(9, 2).toInt(&day_read);
    const QTime clock = QTime::fromString(trimmed.mid(12), QStringLiteral("HH:mm:ss"));
    // QDate checks the day against the month, so "2023-Feb-29" gives no value.
    const QDate date(year, month, day);
    if (!year_read || !day_read || month == 0 || !date.isValid() || !clock.isValid())
        return std::nullopt;
    // The result is built without a zone, so it is read as local time.
    return QDateTime(date, clock);
}
