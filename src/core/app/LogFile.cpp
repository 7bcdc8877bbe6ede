/*
 * Routes Qt log messages into one process-wide log file. open() installs handleMessage as Qt's
 * handler. That handler maps the category to a logger name and passes the record to write(), which
 * builds the text with formatRecord() and levelName() and appends it as one line. The descriptor,
 * echo flag and path are file-scope state shared by all threads. logMutex keeps writes apart from
 * open() and close(), so a record never goes to a descriptor that is being closed.
 */
#include "LogFile.h"

#include "data/PosixFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex logMutex;
// -1 means no file is open; it is atomic so descriptor() can read it without taking logMutex.
std::atomic<int> logFd{-1};
std::atomic<bool> echo{false};
QString logPath;

} // namespace

void LogFile::handleMessage(QtMsgType type, const QMessageLogContext& context,
                            const QString& message) {
    const char* category = context.category ? context.category : "default";
    // Qt's unnamed category is the process's root logger.
    const QString name =
        qstrcmp(category, "default") == 0 ? QStringLiteral("root") : QString::fromUtf8(category);
    write(type, name, message);
}

QString LogFile::levelName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("DEBUG");
    case QtInfoMsg:
        return QStringLiteral("INFO");
    case QtWarningMsg:
        return QStringLiteral("WARNING");
    case QtCriticalMsg:
        return QStringLiteral("ERROR");
    case QtFatalMsg:
        return QStringLiteral("CRITICAL");
    }
    // Reached only for a QtMsgType value outside the cases above.
    return QStringLiteral("INFO");
}

QString LogFile::formatRecord(QtMsgType type, const QString& loggerName, const QString& message,
                              const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz")) + QStringLiteral(" - ") +
           loggerName + QStringLiteral(" - ") + levelName(type) + QStringLiteral(" - ") + message;
}

void LogFile::write(QtMsgType type, const QString& loggerName, const QString& message) {
    if (type == QtDebugMsg)
        return; // the threshold is the information level
    QByteArray line =
        formatRecord(type, loggerName, message, QDateTime::currentDateTime()).toUtf8();
    line.append('\n');

    std::lock_guard<std::mutex> lock(logMutex);
    const int fd = logFd.load();
    if (fd >= 0)
        PosixFile::writeAll(fd, line);
    // With no file open every record goes to standard error, whether echo is on or not, so records
    // are not dropped before open() or after it fails.
    if (echo.load() || fd < 0)
        PosixFile::writeAll(STDERR_FILENO, line);
}

bool LogFile::open(const QString& path) {
    std::lock_guard<std::mutex> lock(logMutex);
    // The old descriptor is taken out and closed first, so a failed reopen leaves no file open
    // rather than the previous one.
    const int old = logFd.exchange(-1);
    if (old >= 0)
        ::close(old);
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Installed even when the open fails, so records then reach standard error through write().
    qInstallMessageHandler(handleMessage);
    if (fd < 0) {
        logPath.clear();
        return false;
    }
    logFd.store(fd);
    logPath = path;
    return true;
}

void LogFile::close() {
    std::lock_guard<std::mutex> lock(logMutex);
    qInstallMessageHandler(nullptr);
    const int old = logFd.exchange(-1);
    if (old >= 0)
        ::close(old);
    logPath.clear();
}

void LogFile::setEchoToStderr(bool on) {
    echo.store(on);
}

QString LogFile::path() {
    std::lock_guard<std::mutex> lock(logMutex);
    return logPath;
}

int LogFile::descriptor() {
    return logFd.load();
}
