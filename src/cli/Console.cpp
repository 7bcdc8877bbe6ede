#include "Console.h"

#include "app/LogFile.h"

#include <QByteArray>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcCli, "cli", QtInfoMsg)

namespace {

std::FILE* results = nullptr;

std::FILE* resultStream() {
    return results ? results : stdout;
}

void writeLine(std::FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

void Console::printResult(const QString& line) {
    writeLine(resultStream(), line.toUtf8());
}

void Console::printJson(const QByteArray& document) {
    writeLine(resultStream(), document);
}

void Console::printError(const QString& line) {
    writeLine(stderr, line.toUtf8());
}

void Console::printText(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::FILE* stream = resultStream();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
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
