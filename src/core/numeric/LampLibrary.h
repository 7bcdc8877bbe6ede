#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// One line of a calibration lamp: its air wavelength, a relative intensity that only ranks it
// among the lamp's lines, the emitting species and whether it is a broad band (a fluorescent
// tube's phosphor) rather than an atomic line.
struct LampLine {
    double wavelength = 0.0; // nm, in air
    double intensity = 0.0;
    QString species;
    bool band = false;
};

// The calibration-lamp line tables compiled into the program (mercury-argon, neon, argon,
// krypton, xenon, a fluorescent tube), each with its source named in the file.
class LampLibrary {
public:
    struct Lamp {
        QString name;            // "Mercury-Argon"
        QString key;             // "mercury-argon", the table's file name
        QString source;          // the comment lines at the head of the table
        QVector<LampLine> lines; // in ascending wavelength
    };

    LampLibrary() = delete;

    // The lamps' names, in the order a list shows them.
    static QStringList names();
    // A lamp by its name or key, in any letter case ("neon", "Fluorescent Tube",
    // "fluorescent-tube"); no value for any other text or a table that cannot be read.
    static std::optional<Lamp> lamp(const QString& name);
    // Reads a table: '#' lines are its source, then the header
    // "wavelength_air_nm,relative_intensity,species,kind" and one line per row. No value (and
    // `error` says why) for a table without rows or a row that does not read.
    static std::optional<Lamp> parse(const QString& name, const QString& key, const QByteArray& csv,
                                     QString* error = nullptr);
};
