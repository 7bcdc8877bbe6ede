#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// The metadata line of a spectrum file as it was read: every field in its place and with its own
// text, and how the file wrote its text. A spectrum read from a file keeps it, so that writing
// the spectrum again changes only what the program changed (SpectrumFile::metadataLine).
struct MetadataLayout {
    enum class Encoding { Utf8, Latin1 };
    struct Field {
        // Key and value without the blanks at either end, as the record's metadata holds them.
        QString key;
        QString value;
        // The whole field between its ';' separators, blanks included.
        QString text;
    };

    // Empty for a spectrum that was not read from a file.
    QVector<Field> fields;
    // Utf8 when the metadata line's bytes are UTF-8; Latin1 otherwise (each byte one character).
    Encoding encoding = Encoding::Utf8;
    // Whether the file began with a UTF-8 byte-order mark.
    bool byte_order_mark = false;
    // The metadata line's line end ("\n" or "\r\n"); empty: the platform's.
    QByteArray line_end;
};
