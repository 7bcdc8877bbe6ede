#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

// What a background task reports when it fails: the error's kind, its message and the trace of
// where it arose (call entries, innermost last).
struct ErrorRecord {
    QString kind;
    QString message;
    QStringList trace;
};

Q_DECLARE_METATYPE(ErrorRecord)
