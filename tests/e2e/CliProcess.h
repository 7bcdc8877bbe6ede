#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <csignal>
#include <ostream>
#include <sys/types.h>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// The command-line program (quorix-spectroscopy-cli, path from QUORIX_CLI) as a child process of
// a test: its standard output is read line by line as it comes, standard error is collected.
// Every wait has a deadline.
class CliProcess {
public:
    // What a finished run gave.
    struct Result {
        bool finished = false; // false: it was still running at the deadline (then killed)
        int exitCode = -1;
        QStringList lines; // standard output, one entry per line, without line ends
        QString output;    // standard output as it came
        QString errors;    // standard error as it came
    };

    static QString programPath() {
        return QProcessEnvironment::systemEnvironment().value(QStringLiteral("QUORIX_CLI"));
    }

    // Runs the program to its end (at most `timeoutMs`).
    static Result run(const QStringList& arguments, int timeoutMs = 60000) {
        CliProcess process(arguments);
        return process.finish(timeoutMs);
    }

    explicit CliProcess(const QStringList& arguments) {
        process_.setProgram(programPath());
        process_.setArguments(arguments);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.setReadChannel(QProcess::StandardOutput);
        process_.start();
        process_.waitForStarted(10000);
    }

    ~CliProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    bool isRunning() const { return process_.state() == QProcess::Running; }

    // The next line of standard output without its line end; false when none came before the
    // deadline or the program ended without one.
    bool readLine(QString* line, int timeoutMs = 30000) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!process_.canReadLine()) {
            collectErrors();
            if (process_.state() == QProcess::NotRunning || deadline.hasExpired())
                return false;
            process_.waitForReadyRead(
                static_cast<int>(qMin<qint64>(deadline.remainingTime(), 100)));
        }
        QByteArray bytes = process_.readLine();
        output_ += QString::fromUtf8(bytes);
        if (bytes.endsWith('\n'))
            bytes.chop(1);
        *line = QString::fromUtf8(bytes);
        lines_ << *line;
        return true;
    }

    // Lets the program's output flow for at most `milliseconds`; returns early when output came.
    void pump(int milliseconds) {
        process_.waitForReadyRead(milliseconds);
        collectErrors();
    }

    // Sends a signal (SIGINT for Ctrl+C).
    void sendSignal(int number) {
        const qint64 pid = process_.processId();
        if (pid > 0)
            ::kill(static_cast<pid_t>(pid), number);
    }

    // Waits for the end (at most `timeoutMs`, then kills) and gives everything it printed.
    Result finish(int timeoutMs = 60000) {
        Result result;
        result.finished = process_.waitForFinished(timeoutMs);
        if (!result.finished) {
            process_.kill();
            process_.waitForFinished(5000);
        }
        const QString rest = QString::fromUtf8(process_.readAllStandardOutput());
        output_ += rest;
        QStringList restLines = rest.split(QLatin1Char('\n'));
        if (!restLines.isEmpty() && restLines.last().isEmpty())
            restLines.removeLast();
        lines_ << restLines;
        collectErrors();
        result.exitCode = process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
        result.lines = lines_;
        result.output = output_;
        result.errors = errors_;
        return result;
    }

    QString errorsSoFar() {
        collectErrors();
        return errors_;
    }

private:
    void collectErrors() { errors_ += QString::fromUtf8(process_.readAllStandardError()); }

    QProcess process_;
    QStringList lines_;
    QString output_;
    QString errors_;
};
