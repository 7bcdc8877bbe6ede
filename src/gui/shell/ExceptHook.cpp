/*
 * Reports an unexpected error three ways: the trace is formatted once, written raw to standard
 * error and flushed, logged at critical level, then shown in a modal ErrorDialog.
 * handleCurrentException supplies the exception in flight, described by StackTrace, with the stack
 * captured where it is called.
 */
#include "ExceptHook.h"

#include "app/AppIdentity.h"
#include "app/LogFile.h"
#include "app/StackTrace.h"
#include "widgets/ErrorDialog.h"

#include <QApplication>
#include <QLoggingCategory>

#include <cstdio>

namespace ExceptHook {

void except_hook(const QString& exc_type, const QString& exc_value,
                 const QStringList& exc_traceback) {
    const QStringList lines = StackTrace::format(exc_type, exc_value, exc_traceback);
    const QString text = lines.join(QString());

    // What the platform's default reporting would print.
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);

    qCritical().noquote() << text; // the root logger

    // A core application without widgets cannot show a dialog, so the report ends after the log.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    QString logPath = LogFile::path();
    // With no log file in use, the dialog points at the application's default log path instead.
    if (logPath.isEmpty())
        logPath = AppIdentity::logFilePath();
    ErrorDialog dialog(AppIdentity::displayName(), lines, logPath, QApplication::activeWindow());
    dialog.exec();
}

void handleCurrentException() {
    const StackTrace::ExceptionInfo info = StackTrace::describe(std::current_exception());
    except_hook(info.kind, info.message, StackTrace::capture(1));
}

} // namespace ExceptHook
