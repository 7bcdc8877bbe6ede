#pragma once

#include <QString>
#include <QStringList>
#include <exception>

class QWidget;

// The process-wide handler of unexpected errors: the trace goes to standard error and to the log
// at error level, and an ErrorDialog shows it modally. The application carries on afterwards.
namespace ExceptHook {

void except_hook(const QString& exc_type, const QString& exc_value,
                 const QStringList& exc_traceback);

// Handles the exception in flight (call from inside a catch block); the trace is the call stack
// where it was caught.
void handleCurrentException();

} // namespace ExceptHook
