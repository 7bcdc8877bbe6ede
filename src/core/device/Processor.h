#pragma once

#include <QObject>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <functional>
#include <mutex>
#include <optional>

// Turns the stream of frame counts into measured spectra: sums `acc_lookback` consecutive frames
// (accumulation), averages `avg_lookback` such sums (averaging) and converts the mean into the
// measurement type: "Intensity", "Intensity (Background Corrected)", "Intensity (Sensitivity
// Corrected)", "Transmission/Reflection" or "Absorption".
//
// Sums are exact integers and no frame is stored: every frame of the spectrum under way is added
// into one running 64-bit total (averaging_data). Integer addition being exact, that total is
// the sum of the v accumulation sums of a frames each, and the total divided by v in double
// precision is the same double as the arithmetic mean of the v sums (every integer involved is
// below 2^53, so each is exact as a double).
//
// A frame, background, reference or sensitivity table whose length differs from the frame is
// never indexed: the spectrum is refused with a logged error (see canMeasure).
//
// Frames arrive and settings change on the user-interface thread, while clear() is also called
// from pool threads; one lock covers every field.
class Processor : public QObject {
    Q_OBJECT

public:
    // Where the per-pixel sensitivity factors come from (the owning spectrometer's table).
    using SensitivitySource = std::function<QVector<double>()>;

    // Largest counts: 2^16 x 2^16 frames of at most 65535 counts total below 2^48, well inside
    // the exact range of a double (2^53).
    static constexpr int MAX_ACC_LOOKBACK = 1 << 16;
    static constexpr int MAX_AVG_LOOKBACK = 1 << 16;

    explicit Processor(SensitivitySource sensitivities = {}, QObject* parent = nullptr);

    // Adds one frame. Returns the spectrum when this frame completes acc_lookback x avg_lookback
    // frames, no value otherwise (incomplete, or the completed spectrum cannot be measured).
    std::optional<QVector<double>> addData(const QVector<quint16>& frame);
    // Drops the partial sums and the last spectrum.
    void clear();

    // Converts a mean into the current measurement type; no value for an unknown type or when a
    // table it needs does not match the mean's length.
    std::optional<QVector<double>> measurement(const QVector<double>& average) const;
    // T = (I - B) / R and A = -log10(T) with the stored background and reference.
    std::optional<QVector<double>> calculateTransmission(const QVector<double>& data) const;
    std::optional<QVector<double>> calculateAbsorption(const QVector<double>& data) const;
    // The element-wise mean of `count` sums whose element-wise total is `sum_of_sums`.
    static QVector<double> average(const QVector<quint64>& sum_of_sums, int count);

    // The conversions on plain arrays. transmission: N / R; where some non-zero N meets a zero R,
    // every zero R gives not-a-number and then every non-finite element becomes 0. absorption:
    // -log10(T), every non-finite element 0. Both need equal lengths (callers check).
    static QVector<double> transmission(QVector<double> numerator,
                                        const QVector<double>& reference);
    static QVector<double> absorption(QVector<double> transmission);

    // True when `mode` is a known type and every table it needs has `pixelCount` values.
    bool canMeasure(const QString& mode, int pixelCount) const;
    // Why a spectrum of `pixelCount` values cannot be measured as `mode` (the table and both
    // lengths), or no value when it can.
    std::optional<QString> refusal(const QString& mode, int pixelCount) const;
    // Why the spectrum completed by the last addData was refused; no value when it was not
    // (or no spectrum was completed).
    std::optional<QString> lastRefusal() const;

    QString measurement_mode() const;
    QVector<double> background_data() const;
    QVector<double> reference_data() const;
    int acc_lookback() const;
    int avg_lookback() const;
    // Frames added to the accumulation under way, and accumulations completed in the average
    // under way.
    int accumulated_frames() const;
    int averaged_sums() const;
    // The running total of every frame of the spectrum under way (empty when none).
    QVector<quint64> averaging_data() const;
    std::optional<QVector<double>> current_data() const;

    void setMeasurementMode(const QString& mode);
    // An empty array removes the background / reference.
    void setBackgroundData(const QVector<double>& data);
    void setReferenceData(const QVector<double>& data);
    // Counts below 1 or above the exact range are refused with a logged warning. These only set
    // the count; the spectrometer's forwarders clear first.
    void setAccLookback(int count);
    void setAvgLookback(int count);

private:
    std::optional<QVector<double>> measureLocked(QVector<double> mean) const;
    // Converts `values` (the mean) in place; false when the type cannot be measured.
    bool applyLocked(QVector<double>& values) const;
    std::optional<QString> refusalLocked(const QString& mode, int pixelCount) const;

    mutable std::mutex mutex_;
    SensitivitySource sensitivities_;
    QString measurement_mode_;
    QVector<double> background_data_;
    QVector<double> reference_data_;
    int acc_lookback_ = 1;
    int avg_lookback_ = 1;
    QVector<quint64> averaging_data_;
    qint64 frames_ = 0; // frames in averaging_data_
    std::optional<QVector<double>> current_data_;
    mutable std::optional<QString> last_refusal_;
};
