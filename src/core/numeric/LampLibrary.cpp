/*
 * Looks a lamp up in a fixed list of display names and resource keys and reads its comma-separated
 * table from the program's resources. lamp() registers the resources once, before its first read,
 * and takes the first entry whose name or key matches. It passes that file's bytes to parse(),
 * which checks the header, reads the rows and sorts them by wavelength. names() lists the same
 * entries in the same order.
 */
#include "LampLibrary.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <utility>

// Q_INIT_RESOURCE must be used outside any namespace: the tables live in the core library's
// resources, which a program linking the library statically registers on first use.
static void initLampTables() {
    Q_INIT_RESOURCE(core);
}

namespace {

// A function-local static built on the first call; the second member of each pair is the key that
// names the resource file.
const QList<std::pair<QString, QString>>& lamps() {
    static const QList<std::pair<QString, QString>> table{
        {QStringLiteral("Mercury-Argon"), QStringLiteral("mercury-argon")},
        {QStringLiteral("Neon"), QStringLiteral("neon")},
        {QStringLiteral("Argon"), QStringLiteral("argon")},
        {QStringLiteral("Krypton"), QStringLiteral("krypton")},
        {QStringLiteral("Xenon"), QStringLiteral("xenon")},
        {QStringLiteral("Fluorescent Tube"), QStringLiteral("fluorescent-tube")},
    };
    return table;
}

} // namespace

QStringList LampLibrary::names() {
    QStringList list;
    for (const auto& [name, key] : lamps())
        list << name;
    return list;
}

std::optional<LampLibrary::Lamp> LampLibrary::lamp(const QString& wanted) {
    // Initialising a function-local static runs initLampTables exactly once, on the first call,
    // before any file is opened.
    static const bool registered = (initLampTables(), true);
    Q_UNUSED(registered)
    for (const auto& [name, key] : lamps()) {
        // Matching stops at the first entry whose name or key fits; if that entry's file does not
        // open, the result is no lamp.
        if (wanted.compare(name, Qt::CaseInsensitive) != 0 &&
            wanted.compare(key, Qt::CaseInsensitive) != 0)
            continue;
        QFile file(QStringLiteral(":/lamp-lines/%1.csv").arg(key));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return parse(name, key, file.readAll());
    }
    return std::nullopt;
}

std::optional<LampLibrary::Lamp> LampLibrary::parse(const QString& name, const QString& key,
                                                    const QByteArray& csv, QString* error) {
    const auto fail = [error](const QString& why) -> std::optional<Lamp> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    Lamp lamp{name, key, {}, {}};
    QStringList source;
    bool header = false;
    int number = 0;
    // Line numbers in the error messages count from 1 and include blank and comment lines.
    for (const QByteArray& raw : csv.split('\n')) {
        ++number;
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('#'))) {
            source << line.mid(1).trimmed();
            continue;
        }
        if (!header) {
            if (!line.startsWith(QLatin1String("wavelength_air_nm")))
                return fail(QStringLiteral("line %1: the header is missing").arg(number));
            header = true;
            continue;
        }
        const QStringList cells = line.split(QLatin1Char(','));
        bool wavelength_ok = false;
        bool intensity_ok = false;
        LampLine row;
        // Any other count of cells leaves both flags false, so the row fails below; only the exact
        // word band in the fourth cell marks a band.
        if (cells.size() == 4) {
            row.wavelength = cells[0].toDouble(&wavelength_ok);
            row.intensity = cells[1].toDouble(&intensity_ok);
            row.species = cells[2].trimmed();
            row.band = cells[3].trimmed() == QLatin1String("band");
        }
        if (!wavelength_ok || !intensity_ok || !std::isfinite(row.wavelength) ||
            row.wavelength <= 0.0 || !std::isfinite(row.intensity))
            return fail(QStringLiteral("line %1 does not read: %2").arg(number).arg(line));
        lamp.lines.append(row);
    }
    if (lamp.lines.isEmpty())
        return fail(QStringLiteral("the table holds no lines"));
    std::sort(lamp.lines.begin(), lamp.lines.end(),
              [](const LampLine& a, const LampLine& b) { return a.wavelength < b.wavelength; });
    lamp.source = source.join(QLatin1Char(' '));
    return lamp;
}
