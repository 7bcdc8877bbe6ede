#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// Spectrum files whose metadata line is not quite the program's own: fields it does not know in
// several places, Latin-1 texts, a byte-order mark, CR LF line ends, another writer's spacing and
// a repeated key. Their tables are written exactly as the program writes one, so a file read and
// written again with nothing changed must come back byte for byte.
struct ForeignSpectrumFile {
    const char* title;
    QByteArray bytes;
    // The spectrum's name and comment as the program shows them.
    QString name;
    QString comment;
};

// The column titles and seven rows of a table, each line ending in `end`.
inline QByteArray foreignSpectrumTable(const QByteArray& end) {
    const char* const rows[] = {
        "400.5,10.0,0.0,0.0,0.0", "401.0,14.0,0.0,0.0,0.0",  "401.5,9.5,0.0,0.0,0.0",
        "402.0,20.0,0.0,0.0,0.0", "402.5,30.25,0.0,0.0,0.0", "403.0,18.0,0.0,0.0,0.0",
        "403.5,11.0,0.0,0.0,0.0",
    };
    QByteArray table = "Wavelength (nm),Intensity,Smoothed,Background,Reference" + end;
    for (const char* row : rows)
        table += row + end;
    return table;
}

inline QVector<ForeignSpectrumFile> foreignSpectrumFiles() {
    // The known fields between the colour and the comment, as the program writes them.
    const QByteArray configuration =
        "Integration Time (ms):: 100.0;Accumulation Number:: 1;Averaging Number:: 1;"
        "Delay Time:: 0;Trigger Mode:: Internal;Measurement Type:: Intensity;";
    const QByteArray head = ";Timestamp:: 2024-Mar-05 14:03:22;Device:: Quorix Q1;"
                            "Colour:: (45: 201: 99);";
    const QByteArray lf = "\n";
    const QByteArray crlf = "\r\n";
    return {
        {"an unknown UTF-8 field after the known ones",
         "Name:: Spectrum 3" + head + configuration +
             "Comments:: first light;Operator:: Zo\xC3\xAB Brandt" + lf + foreignSpectrumTable(lf),
         QStringLiteral("Spectrum 3"), QStringLiteral("first light")},
        {"unknown fields before, between and after the known ones",
         "Sample:: A-17;Name:: Spectrum 4;Lamp:: Xenon, 75 W" + head + "Cuvette:: 10 mm;" +
             configuration + "Comments:: ;Batch:: 42" + lf + foreignSpectrumTable(lf),
         QStringLiteral("Spectrum 4"), QString()},
        {"a Latin-1 name, comment and unknown field",
         "Name:: \xC9"
         "chantillon 5" +
             head + configuration +
             "Comments:: mesur\xE9 \xE0 20 \xB0"
             "C;Op\xE9rateur:: Zo\xE9" +
             lf + foreignSpectrumTable(lf),
         QStringLiteral("\u00C9chantillon 5"), QStringLiteral("mesur\u00E9 \u00E0 20 \u00B0C")},
        {"UTF-8 with a byte-order mark and CR LF line ends",
         "\xEF\xBB\xBF"
         "Name:: Probe \xC3\xBC 6" +
             head + configuration + "Comments:: na\xC3\xAFve;Remarque:: \xC3\xA0 suivre" + crlf +
             foreignSpectrumTable(crlf),
         QStringLiteral("Probe \u00FC 6"), QStringLiteral("na\u00EFve")},
        {"Latin-1 with CR LF line ends",
         "Name:: Lampe \xE9talon" + head + configuration + "Comments:: ;Notiz:: gr\xFC\xDF" + crlf +
             foreignSpectrumTable(crlf),
         QStringLiteral("Lampe \u00E9talon"), QString()},
        {"another writer's spacing and colour, and a repeated key",
         "Name::old name;Timestamp :: 2024-Mar-05 14:03:22 ;Device::Quorix Q1;"
         "Colour::(1:2:3);Integration Time (ms)::100.0;Accumulation Number::1;"
         "Averaging Number::1;Delay Time::0;Trigger Mode::Internal;"
         "Measurement Type::Intensity;Comments::  ;Name::  Spectrum 9  ;x::y" +
             lf + foreignSpectrumTable(lf),
         QStringLiteral("Spectrum 9"), QString()},
    };
}
