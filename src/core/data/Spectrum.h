#pragma once

#include "data/MetadataLayout.h"
#include "data/Rgb.h"
#include "device/ExperimentConfiguration.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <optional>

class Spectrometer;

// One spectrum of the workspace: its values, the wavelengths they belong to, the background and
// reference in force when it was measured, an optional smoothed copy and its metadata.
//
// The arrays are implicitly shared QVectors: a record built from the spectrometer shares its
// wavelength table, background and reference instead of copying them (the spectrometer replaces
// those arrays as a whole, never in place), and a copy of a record is a cheap, immutable
// snapshot that a pool thread may read while the user renames or recolours the original.
class Spectrum {
public:
    // A measured spectrum. `spectrum_type` is "Bg", "Ref" or no value (an ordinary spectrum).
    // Reads the device's background and reference, wavelengths, device name and configuration.
    Spectrum(int index, const QString& name, const QVector<double>& data,
             const Spectrometer& device, const std::optional<QString>& spectrum_type = {});
    virtual ~Spectrum() = default;
    Spectrum(const Spectrum&) = default;
    Spectrum& operator=(const Spectrum&) = default;
    Spectrum(Spectrum&&) = default;
    Spectrum& operator=(Spectrum&&) = default;

    // Creation number (not the row in the list); the default name shows index + 1.
    int index() const { return index_; }
    const QString& name() const { return name_; }
    // The values shown, smoothed, plotted and saved: the reference for a "Ref" spectrum, the
    // background for a "Bg" spectrum, the measured values otherwise.
    const QVector<double>& data() const;
    const QVector<double>& wavs() const { return wavs_; }
    const QVector<double>& bg_data() const { return bg_data_; }
    const QVector<double>& ref_data() const { return ref_data_; }
    const std::optional<QVector<double>>& smoothed_data() const { return smoothed_data_; }
    const Rgb& colour() const { return colour_; }
    const QString& timestamp() const { return timestamp_; }
    const QString& device_name() const { return device_name_; }
    const ExperimentConfiguration& config() const { return config_; }
    // The configuration's value under `key` ("Measurement Type", ...); null when it has none.
    QVariant configValue(const QString& key) const;
    const QString& comment() const { return comment_; }
    // "Bg", "Ref", "Loaded" or no value.
    const std::optional<QString>& spectrum_type() const { return spectrum_type_; }
    // The metadata line of the file this spectrum was read from, as the file had it (no fields
    // for a measured spectrum): writing the spectrum keeps every field the program did not
    // change.
    const MetadataLayout& metadataLayout() const { return metadata_layout_; }

    void setName(const QString& name) { name_ = name; }
    void setComment(const QString& comment) { comment_ = comment; }
    void setColour(const Rgb& colour) { colour_ = colour; }
    void setSmoothedData(const QVector<double>& smoothed) { smoothed_data_ = smoothed; }

    // Replaces smoothed_data with the Savitzky-Golay filter of data(): window of `points`
    // samples, polynomial of degree `order`; 1 <= order < points <= data().size().
    void smoothData(int points, int order);

    // "%Y-%b-%d %H:%M:%S" with English month abbreviations whatever the locale:
    // 2024-Mar-05 14:03:09.
    static QString timestampText(const QDateTime& time);
    // Reads that form back as local time; no value for any other text.
    static std::optional<QDateTime> timestampFromText(const QString& text);

protected:
    Spectrum() = default;

    int index_ = 0;
    QString name_;
    QVector<double> measured_;
    QVector<double> wavs_;
    QVector<double> bg_data_;
    QVector<double> ref_data_;
    std::optional<QVector<double>> smoothed_data_;
    Rgb colour_;
    QString timestamp_;
    QString device_name_;
    ExperimentConfiguration config_;
    QString comment_;
    std::optional<QString> spectrum_type_;
    MetadataLayout metadata_layout_;
};
