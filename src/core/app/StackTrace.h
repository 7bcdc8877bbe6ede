#pragma once

#include <QString>
#include <QStringList>
#include <exception>

// Call stacks and error traces as text, for the log and the error dialogs.
namespace StackTrace {

// One entry per call level of the calling thread, innermost last, each a line ending in "\n".
// Frames of this helper and `skip` further frames are left out.
QStringList capture(int skip = 0);

// The kind (demangled type name) and message of an exception in flight.
struct ExceptionInfo {
    QString kind;
    QString message;
};
ExceptionInfo describe(std::exception_ptr error);

// The full trace text as lines: a heading, the call entries, and a last line "kind: message".
QStringList format(const QString& kind, const QString& message, const QStringList& callEntries);

} // namespace StackTrace
