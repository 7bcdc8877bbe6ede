#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcCli)

// The program's two streams: results on standard output, one line at a time and flushed at once
// (a script reading a pipe sees each line as soon as it is printed); messages on standard error.
// Log records of every module reach standard error through installLogHandler().
class Console {
public:
    Console() = delete;

    // One line of result text on standard output, UTF-8.
    static void printResult(const QString& line);
    // One JSON document on standard output, compact, followed by a line end. Doubles are written
    // in the shortest text that reads back as the same value; non-finite numbers as null.
    static void printJson(const QByteArray& document);
    // One line on standard error (a usage or failure message).
    static void printError(const QString& line);
    // Help text on standard output as it stands.
    static void printText(const QString& text);

    // Why a result did not reach standard output in full (a full disk, a closed descriptor); no
    // value while every result was written. A run whose results were lost has failed.
    static std::optional<QString> resultsLost();

    // Keeps standard output for results alone: the results stream gets its own descriptor of
    // standard output, and descriptor 1 then points at standard error, so that anything else
    // written to standard output (the simulated device reports unknown commands there) lands
    // among the messages. Call once, first thing.
    static void reserveStandardOutput();

    // Routes Qt's log records to standard error in the log file's format
    // ("2026-12-16 09:12:01,345 - models.Spectrometer - INFO - message"), information level and
    // above. The desktop application's log file is left alone.
    static void installLogHandler();
};
