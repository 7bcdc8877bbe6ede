/*
 * Turns raw device frames into finished spectra. Frames are summed into a running total, and when
 * acc_lookback × avg_lookback frames are in, the total is divided by avg_lookback and corrected
 * for the measurement mode. The correction uses the background and reference tables set through
 * the setters, and sensitivity factors fetched from a callback at each use. One mutex guards all
 * state. Public methods take it, and the *Locked helpers run only inside a method that already
 * holds it. Refusals (unknown mode, empty spectrum, a table of the wrong size) are logged and kept
 * for lastRefusal().
 */
#include "Processor.h"

#include "protocol/DeviceCommands.h"

#include <QLoggingCategory>

#include <cmath>
#include <limits>
#include <utility>

// Messages of info level and above are shown by default under "models.Processing".
Q_LOGGING_CATEGORY(lcProcessor, "models.Processing", QtInfoMsg)

namespace {

// Each type name is read from DeviceCommands::MEASUREMENTS() once, on first call. applyLocked
// treats index 0 as uncorrected counts, 1 as background subtraction, 2 as background plus
// sensitivity, and 3 and 4 as transmission and absorption.
const QString& intensity() {
    static const QString text = DeviceCommands::MEASUREMENTS().at(0);
    return text;
}
const QString& backgroundCorrected() {
    static const QString text = DeviceCommands::MEASUREMENTS().at(1);
    return text;
}
const QString& sensitivityCorrected() {
    static const QString text = DeviceCommands::MEASUREMENTS().at(2);
    return text;
}
const QString& transmissionType() {
    static const QString text = DeviceCommands::MEASUREMENTS().at(3);
    return text;
}
const QString& absorptionType() {
    static const QString text = DeviceCommands::MEASUREMENTS().at(4);
    return text;
}

// Both vectors must have the same size; calculateTransmission checks this before its one call.
void subtractInPlace(QVector<double>& values, const QVector<double>& minus) {
    double* out = values.data();
    const double* b = minus.constData();
    for (int i = 0, n = values.size(); i < n; ++i)
        out[i] -= b[i];
}

} // namespace

// Starts in the index-0 type, which needs no background, reference or sensitivity table.
Processor::Processor(SensitivitySource sensitivities, QObject* parent)
    : QObject(parent)
    , sensitivities_(std::move(sensitivities))
    , measurement_mode_(intensity()) {}

std::optional<QVector<double>> Processor::addData(const QVector<quint16>& frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared at every frame, so lastRefusal() speaks only of the spectrum this frame completed.
    // An empty frame returns no value, records no refusal and leaves the partial total as it was.
    last_refusal_.reset();
    const int n = frame.size();
    if (n == 0) {
        qCCritical(lcProcessor).noquote() << QStringLiteral("An empty frame was refused");
        return std::nullopt;
    }
    // A frame whose length differs from the partial total restarts the total from this frame
    // instead of adding mismatched pixels.
    if (frames_ > 0 && averaging_data_.size() != n) {
        qCCritical(lcProcessor).noquote()
            << QStringLiteral("A frame of %1 counts does not match the %2 counts summed so far; "
                              "the partial spectrum is dropped")
                   .arg(n)
                   .arg(averaging_data_.size());
        frames_ = 0;
    }

    // Add the frame to the running total of the spectrum under way.
    const quint16* in = frame.constData();
    // The first frame of a spectrum overwrites the total, so no clearing is needed between
    // spectra.
    if (frames_ == 0) {
        averaging_data_.resize(n);
        quint64* total = averaging_data_.data();
        for (int i = 0; i < n; ++i)
            total[i] = in[i];
    } else {
        quint64* total = averaging_data_.data();
        for (int i = 0; i < n; ++i)
            total[i] += in[i];
    }
    ++frames_;

    // Every acc_lookback-th frame completes a sum, every avg_lookback-th sum the spectrum.
    if (frames_ < static_cast<qint64>(acc_lookback_) * avg_lookback_)
        return std::nullopt;
    // Example: with acc 3 and avg 2, six frames are summed, and dividing by 2 gives the mean of
    // two 3-frame sums. The lookbacks are read anew at each frame.
    QVector<double> mean = average(averaging_data_, avg_lookback_);
    frames_ = 0;
    // A refused spectrum still uses up its frames: current_data_ becomes empty and the reason is
    // in last_refusal_.
    current_data_ =
        applyLocked(mean) ? std::optional<QVector<double>>(std::move(mean)) : std::nullopt;
    return current_data_;
}

std::optional<QString> Processor::lastRefusal() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_refusal_;
}

void Processor::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    last_refusal_.reset();
    frames_ = 0;
    averaging_data_.clear();
    current_data_.reset();
}

// Divides by count alone, so each pixel is the mean of count accumulated sums, not of single
// frames. With a count of 1 the sums are only converted to double.
QVector<double> Processor::average(const QVector<quint64>& sum_of_sums, int count) {
    QVector<double> mean(sum_of_sums.size());
    const quint64* in = sum_of_sums.constData();
    double* out = mean.data();
    const int n = sum_of_sums.size();
    if (count == 1) {
        for (int i = 0; i < n; ++i)
            out[i] = static_cast<double>(in[i]);
        return mean;
    }
    const double divisor = static_cast<double>(count);
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<double>(in[i]) / divisor;
    return mean;
}

// Applies the current mode to a spectrum averaged elsewhere, with the same checks as addData.
std::optional<QVector<double>> Processor::measurement(const QVector<double>& average) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return measureLocked(average);
}

// Takes the spectrum by value, so the caller's vector stays uncorrected.
std::optional<QVector<double>> Processor::measureLocked(QVector<double> mean) const {
    if (!applyLocked(mean))
        return std::nullopt;
    return mean;
}

// Corrects values in place, after refusalLocked has confirmed that every table read has
// values.size() entries. On refusal the values are left as given and false is returned.
bool Processor::applyLocked(QVector<double>& values) const {
    const QString& mode = measurement_mode_;
    const int n = values.size();
    if (const auto why = refusalLocked(mode, n)) {
        qCCritical(lcProcessor).noquote() << *why;
        last_refusal_ = *why;
        return false;
    }
    if (mode == intensity())
        return true;

    double* v = values.data();
    const double* b = background_data_.constData();
    if (mode == backgroundCorrected()) {
        for (int i = 0; i < n; ++i)
            v[i] -= b[i];
        return true;
    }
    if (mode == sensitivityCorrected()) {
        // The callback is called again here, after refusalLocked called it, so a table that
        // changed size in between is caught before indexing.
        const QVector<double> sensitivities = sensitivities_ ? sensitivities_() : QVector<double>();
        if (sensitivities.size() != n) {
            // The table changed between the check and here; never index past it.
            last_refusal_ = QStringLiteral("Cannot measure %1: the sensitivity table has %2 "
                                           "values, the spectrum %3")
                                .arg(mode)
                                .arg(sensitivities.size())
                                .arg(n);
            qCCritical(lcProcessor).noquote() << *last_refusal_;
            return false;
        }
        const double* f = sensitivities.constData();
        // Example: count 110, background 10, factor 0.5 gives 50.
        for (int i = 0; i < n; ++i)
            v[i] = (v[i] - b[i]) * f[i];
        return true;
    }

    // Transmission and absorption both subtract the background and then divide by the reference as
    // stored. Count 60, background 10 and reference 100 give 0.5, and absorption turns that into
    // about 0.301.
    for (int i = 0; i < n; ++i)
        v[i] -= b[i];
    values = transmission(std::move(values), reference_data_);
    if (mode == absorptionType())
        values = absorption(std::move(values));
    return true;
}

// The checks run in a fixed order and the first failure is the reason given: unknown mode, empty
// spectrum, then background, sensitivity and reference size, each only for a mode that uses that
// table.
std::optional<QString> Processor::refusalLocked(const QString& mode, int pixelCount) const {
    const auto refuse = [&](const QString& table, int size) {
        return QStringLiteral("Cannot measure %1: the %2 has %3 values, the spectrum %4")
            .arg(mode, table)
            .arg(size)
            .arg(pixelCount);
    };

    if (!DeviceCommands::MEASUREMENTS().contains(mode))
        return QStringLiteral("Unknown measurement type: %1").arg(mode);
    if (pixelCount <= 0)
        return QStringLiteral("Cannot measure %1: the spectrum has no values").arg(mode);
    if (mode == intensity())
        return std::nullopt;
    if (background_data_.size() != pixelCount)
        return refuse(QStringLiteral("background"), background_data_.size());
    if (mode == sensitivityCorrected()) {
        // A missing callback counts as a table of size 0, which no spectrum with values matches.
        const int size = sensitivities_ ? sensitivities_().size() : 0;
        if (size != pixelCount)
            return refuse(QStringLiteral("sensitivity table"), size);
    }
    if ((mode == transmissionType() || mode == absorptionType()) &&
        reference_data_.size() != pixelCount)
        return refuse(QStringLiteral("reference"), reference_data_.size());
    return std::nullopt;
}

// Works whatever the current mode, but needs both tables the size of data.
std::optional<QVector<double>> Processor::calculateTransmission(const QVector<double>& data) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (background_data_.size() != data.size() || reference_data_.size() != data.size()) {
        qCCritical(lcProcessor).noquote()
            << QStringLiteral("Cannot compute the transmission: background %1, reference %2 and "
                              "spectrum %3 values")
                   .arg(background_data_.size())
                   .arg(reference_data_.size())
                   .arg(data.size());
        return std::nullopt;
    }
    QVector<double> numerator = data;
    subtractInPlace(numerator, background_data_);
    return transmission(std::move(numerator), reference_data_);
}

// The lock is taken and released inside calculateTransmission. absorption touches no member state,
// so it runs after the lock is released.
std::optional<QVector<double>> Processor::calculateAbsorption(const QVector<double>& data) const {
    auto t = calculateTransmission(data);
    if (!t)
        return std::nullopt;
    return absorption(std::move(*t));
}

// The result is cut to the shorter of the two lengths.
QVector<double> Processor::transmission(QVector<double> numerator,
                                        const QVector<double>& reference) {
    const int n = qMin(numerator.size(), reference.size());
    numerator.resize(n);
    double* t = numerator.data();
    const double* r = reference.constData();

    // Replacement is chosen for the whole spectrum as soon as one pixel has a zero reference under
    // a nonzero numerator.
    bool replace = false;
    for (int i = 0; i < n && !replace; ++i)
        replace = r[i] == 0.0 && t[i] != 0.0;

    // Example: reference {2, 0} and numerator {4, 0} give {2, NaN}.
    if (!replace) {
        for (int i = 0; i < n; ++i)
            t[i] /= r[i]; // 0 / 0 stays not-a-number
        return numerator;
    }
    // Here every non-finite ratio, 0/0 included, becomes 0: reference {2, 0} and numerator {4, 3}
    // give {2, 0}.
    for (int i = 0; i < n; ++i) {
        const double value = r[i] != 0.0 ? t[i] / r[i] : std::numeric_limits<double>::quiet_NaN();
        t[i] = std::isfinite(value) ? value : 0.0;
    }
    return numerator;
}

// Example: a transmission of 0.1 gives 1, and 0 or a negative value gives 0.
QVector<double> Processor::absorption(QVector<double> transmission) {
    double* a = transmission.data();
    for (int i = 0, n = transmission.size(); i < n; ++i) {
        // log10 of zero or of a negative number gives a non-finite value, never a signal.
        const double value = -std::log10(a[i]);
        a[i] = std::isfinite(value) ? value : 0.0;
    }
    return transmission;
}

// True exactly when refusal() gives no reason; it takes the same lock.
bool Processor::canMeasure(const QString& mode, int pixelCount) const {
    return !refusal(mode, pixelCount);
}

std::optional<QString> Processor::refusal(const QString& mode, int pixelCount) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return refusalLocked(mode, pixelCount);
}

QString Processor::measurement_mode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return measurement_mode_;
}

QVector<double> Processor::background_data() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return background_data_;
}

QVector<double> Processor::reference_data() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reference_data_;
}

int Processor::acc_lookback() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return acc_lookback_;
}

int Processor::avg_lookback() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return avg_lookback_;
}

// Example: 7 frames with acc 3 means 1 frame in the current sum, and averaged_sums() reports 2
// sums complete.
int Processor::accumulated_frames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(frames_ % acc_lookback_);
}

int Processor::averaged_sums() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(frames_ / acc_lookback_);
}

QVector<quint64> Processor::averaging_data() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The buffer still holds the last finished spectrum's totals until the next frame overwrites
    // them, so with no frames counted an empty vector is returned.
    return frames_ > 0 ? averaging_data_ : QVector<quint64>();
}

std::optional<QVector<double>> Processor::current_data() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_data_;
}

void Processor::setMeasurementMode(const QString& mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Not checked here; an unknown mode is refused when the next spectrum is corrected.
    measurement_mode_ = mode;
}

void Processor::setBackgroundData(const QVector<double>& data) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Takes effect for the next corrected spectrum; frames summed so far are kept.
    background_data_ = data;
}

void Processor::setReferenceData(const QVector<double>& data) {
    std::lock_guard<std::mutex> lock(mutex_);
    reference_data_ = data;
}

void Processor::setAccLookback(int count) {
    // Checked before locking. A count outside the range is logged and the previous value is kept.
    if (count < 1 || count > MAX_ACC_LOOKBACK) {
        qCWarning(lcProcessor).noquote()
            << QStringLiteral("Accumulation number %1 refused; it must lie in 1 to %2")
                   .arg(count)
                   .arg(MAX_ACC_LOOKBACK);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    acc_lookback_ = count;
}

void Processor::setAvgLookback(int count) {
    // Same rule as setAccLookback, against MAX_AVG_LOOKBACK.
    if (count < 1 || count > MAX_AVG_LOOKBACK) {
        qCWarning(lcProcessor).noquote()
            << QStringLiteral("Averaging number %1 refused; it must lie in 1 to %2")
                   .arg(count)
                   .arg(MAX_AVG_LOOKBACK);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    avg_lookback_ = count;
}
