#pragma once

#include <QString>
#include <QtGlobal>

// The run's log file. Every Qt logging category writes through it: one whole line per record,
// "2026-12-16 09:12:01,345 - models.Spectrometer - INFO - message", information level and above.
// Records from any thread are written under one lock, each with a single write.
class LogFile {
public:
    // Opens (and truncates) the log file and routes Qt's messages to it. Returns false when the
    // file cannot be opened; records then still reach standard error if echo is on.
    static bool open(const QString& path);
    // Stops writing to the file and restores Qt's default message handling.
    static void close();
    // Copies every record to standard error as well (the command-line program's progress lines).
    static void setEchoToStderr(bool echo);
    // Path of the open log file; empty when none is open.
    static QString path();
    // Descriptor of the open log file, or -1; for the fatal-signal handler only.
    static int descriptor();

    // Writes one record under the given logger name; the logging categories call this too.
    static void write(QtMsgType type, const QString& loggerName, const QString& message);
    // Qt message handler that writes each record under its category's name (Qt's unnamed
    // category is the root logger). open() installs it; with no file open the records go to
    // standard error.
    static void handleMessage(QtMsgType type, const QMessageLogContext& context,
                              const QString& message);

    // The text of one record, without its line end (exposed for tests).
    static QString formatRecord(QtMsgType type, const QString& loggerName, const QString& message,
                                const class QDateTime& time);
    static QString levelName(QtMsgType type);
};
