/*
 * Turns a reader's SpectrumFileRecord into a Spectrum. problem checks that every required metadata
 * key is present and that the colour parses; fileColour converts the file's colon form to Rgb's
 * comma form. The constructor runs problem first, throws on any message, then copies the arrays,
 * metadata texts, colour and layout into the inherited fields.
 */
#include "LoadedSpectrum.h"

#include <QStringList>

#include <optional>
#include <stdexcept>

namespace {

const QString NAME = QStringLiteral("Name");
const QString TIMESTAMP = QStringLiteral("Timestamp");
const QString DEVICE = QStringLiteral("Device");
const QString COMMENTS = QStringLiteral("Comments");
const QString COLOUR = QStringLiteral("Colour");

// The configuration keys, in record order.
const QStringList& configKeys() {
    static const QStringList keys = {
        QStringLiteral("Integration Time (ms)"), QStringLiteral("Accumulation Number"),
        QStringLiteral("Averaging Number"),      QStringLiteral("Delay Time"),
        QStringLiteral("Trigger Mode"),          QStringLiteral("Measurement Type"),
    };
    return keys;
}

} // namespace

std::optional<Rgb> LoadedSpectrum::fileColour(const QString& text) {
    // "(12: 200: 45)" becomes "(12, 200, 45)"; commas already there are left as they are.
    QString commas = text;
    commas.replace(QLatin1Char(':'), QLatin1Char(','));
    return Rgb::fromText(commas);
}

QString LoadedSpectrum::problem(const SpectrumFileRecord& data) {
    // Keys are checked in this order and only the first missing one is reported; the colour is
    // checked after all keys.
    QStringList required = {NAME, TIMESTAMP, DEVICE, COMMENTS, COLOUR};
    required += configKeys();
    for (const QString& key : required) {
        if (!data.metadata.contains(key))
            return QStringLiteral("missing metadata key \"%1\"").arg(key);
    }
    const QString colour = data.metadata.value(COLOUR);
    if (!fileColour(colour))
        return QStringLiteral("colour \"%1\" is not three integers from 0 to 255").arg(colour);
    return {};
}

LoadedSpectrum::LoadedSpectrum(int index, const QString& /*name*/, const SpectrumFileRecord& data)
    : Spectrum() {
    // Checked before any assignment, so a throw leaves no field set.
    const QString reason = problem(data);
    if (!reason.isEmpty())
        throw std::invalid_argument(reason.toStdString());

    const QMap<QString, QString>& metadata = data.metadata;
    index_ = index;
    name_ = metadata.value(NAME);
    measured_ = data.Intensity;
    wavs_ = data.Wavelength;
    bg_data_ = data.bg_data;
    ref_data_ = data.ref_data;
    smoothed_data_ = data.smoothed;
    // Has a value: problem already parsed this same text.
    colour_ = *fileColour(metadata.value(COLOUR));
    timestamp_ = metadata.value(TIMESTAMP);
    device_name_ = metadata.value(DEVICE);
    comment_ = metadata.value(COMMENTS);
    for (const QString& key : configKeys())
        config_.append({key, QVariant(metadata.value(key))});
    spectrum_type_ = QStringLiteral("Loaded");
    metadata_layout_ = data.layout;
}
