#pragma once

#include "device/DeviceIdentity.h"

#include <QDateTime>
#include <QPair>
#include <QString>
#include <QVector>

#include <optional>
#include <vector>

// Every calibration written to a device, one JSON object per line in a file beside the settings
// ("Spectroscopy calibrations.jsonl" next to Spectroscopy.conf): the device, when, the
// coefficients before and after, the RMS of the fit, the lamp (empty for points picked by hand)
// and the points. Lines are only ever appended, each written whole; a line that does not read
// (a file cut short) is skipped, never the file.
//
// A device's entries are those of its identity (name and serial number, the "identity" member),
// not of the port it was reached through. The "device" text ("name (port)") is kept for people
// reading the file; lines written before the identity was recorded have only that text, still
// read, and belong to no identity. A coefficient that is not finite (a device may answer "nan")
// is written as the string "nan", "inf" or "-inf" and reads back as that value; a null, which
// older lines hold in its place, reads back as NaN.
class CalibrationHistory {
public:
    struct Entry {
        QString device;          // "name (port)", for people
        DeviceIdentity identity; // empty in lines written before it was recorded
        QDateTime date;
        std::vector<double> before; // poly0 ... poly4 as the device held them
        std::vector<double> after;  // the coefficients written, a0 first
        double rms = 0.0;           // nm
        QString lamp;
        QVector<QPair<double, double>> points; // pixel, wavelength
    };

    // `path` empty: the default file beside the settings.
    explicit CalibrationHistory(const QString& path = {});

    static QString defaultPath();
    const QString& path() const { return path_; }

    // Appends the entry as one line; false (and `error` says why) when it could not be written.
    bool append(const Entry& entry, QString* error = nullptr) const;
    // The entries that read, oldest first.
    QVector<Entry> entries() const;
    // The entries of this device, newest first; none for an empty identity.
    QVector<Entry> entriesOf(const DeviceIdentity& identity) const;
    // The newest entry for this device; no value when there is none.
    std::optional<Entry> last(const DeviceIdentity& identity) const;

    static QByteArray toLine(const Entry& entry);
    static std::optional<Entry> fromLine(const QByteArray& line);

private:
    QString path_;
};
