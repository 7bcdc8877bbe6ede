#include "Console.h"

#include "app/LogFile.h"

#include <QByteArray>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcCli, "cli", QtInfoMsg)

namespace {

std::FILE* results = nullptr;
// The error of the first result that was not written whole (0: none).
int results_error = 0;

std::FILE* resultStream() {
    return results ? results : stdout;
}

// Writes and flushes; false (errno set) when the bytes did not all go out.
bool writeWhole(std::FILE* stream, const QByteArray& bytes, bool lineEnd) {
    errno = 0;
    const auto size = static_cast<std::size_t>(bytes.size());
    bool whole = std::fwrite(bytes.constData(), 1, size, stream) == size;
    if (whole && lineEnd)
        whole = std::fputc('\n', stream) != EOF;
    // Flushed even after a failure: what is buffered must not wait for the exit.
    const bool flushed = std::fflush(stream) == 0;
    return whole && flushed;
}

void writeResult(const QByteArray& bytes, bool lineEnd) {
    if (!writeWhole(resultStream(), bytes, lineEnd) && results_error == 0)
        results_error = errno != 0 ? errno : EIO;
}

} // namespace

void Console::printResult(const QString& line) {
    writeResult(line.toUtf8(), true);
}

void Console::printJson(const QByteArray& document) {
    writeResult(document, true);
}

void Console::printError(const QString& line) {
    writeWhole(stderr, line.toUtf8(), true);
}

void Console::printText(const QString& text) {
    writeResult(text.toUtf8(), false);
}

std::optional<QString> Console::resultsLost() {
    if (results_error == 0)
        return std::nullopt;
    return QString::fromLocal8Bit(std::strerror(results_error));
}

void Console::reserveStandardOutput() {
    if (results)
        return;
    std::fflush(stdout);
    const int copy = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (copy < 0)
        return;
    results = ::fdopen(copy, "w");
    if (!results) {
        ::close(copy);
        return;
    }
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

void Console::installLogHandler() {
    // No log file is open, so LogFile writes every record to standard error.
    qInstallMessageHandler(LogFile::handleMessage);
}
