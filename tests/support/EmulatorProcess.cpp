/*
 * Runs the emulator named by QUORIX_EMULATOR as a child process and talks to it line by line. The
 * constructor starts it and takes its first output line as the terminal path. sendControl writes a
 * command and reads one answer line, and stat picks one field out of the answer to "stats".
 * Failures are kept in error_ and shown through isRunning and errorString. stop asks the program
 * to quit and kills it if it does not end.
 */
#include "EmulatorProcess.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>

#include <algorithm>

EmulatorProcess::EmulatorProcess(const QStringList& arguments, int startTimeoutMs) {
    const QString program = programPath();
    if (program.isEmpty()) {
        error_ = QStringLiteral("QUORIX_EMULATOR is not set");
        return;
    }
    // The emulator's diagnostics go straight to the test's own error output.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, arguments);
    if (!process_.waitForStarted(startTimeoutMs)) {
        error_ = QStringLiteral("cannot start %1: %2").arg(program, process_.errorString());
        return;
    }
    // The emulator's first output line is its pseudo-terminal path. An empty result means a
    // timeout or an early exit, and the emulator is then stopped.
    const QByteArray path = readLine(startTimeoutMs);
    if (path.isEmpty()) {
        error_ = QStringLiteral("%1 printed no terminal path").arg(program);
        stop();
        return;
    }
    ptyPath_ = QString::fromLocal8Bit(path);
}

EmulatorProcess::~EmulatorProcess() {
    stop();
}

QString EmulatorProcess::programPath() {
    return QProcessEnvironment::systemEnvironment().value(QStringLiteral("QUORIX_EMULATOR"));
}

bool EmulatorProcess::isRunning() const {
    return error_.isEmpty() && process_.state() == QProcess::Running;
}

QString EmulatorProcess::errorString() const {
    if (!error_.isEmpty())
        return error_;
    if (process_.state() != QProcess::Running)
        return QStringLiteral("the emulator has ended");
    return {};
}

QByteArray EmulatorProcess::readLine(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!process_.canReadLine()) {
        if (process_.state() != QProcess::Running || deadline.hasExpired())
            return {};
        // The wait is at least 1 ms, because remainingTime() can be 0, or -1 for an endless
        // deadline, and -1 would make waitForReadyRead wait without limit.
        process_.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
    return process_.readLine().trimmed();
}

// Fields are split on spaces and matched as "name=value". For example, with the answer "ok
// frames=12 stops=3", stat("stops") gives 3.
qint64 EmulatorProcess::stat(const QByteArray& name) {
    const QByteArray answer = sendControl("stats");
    for (const QByteArray& field : answer.split(' '))
        if (field.startsWith(name + '='))
            return field.mid(name.size() + 1).toLongLong();
    return -1;
}

QByteArray EmulatorProcess::sendControl(const QByteArray& line, int timeoutMs) {
    if (process_.state() != QProcess::Running)
        return {};
    process_.write(line.trimmed() + '\n');
    process_.waitForBytesWritten(timeoutMs);
    const QByteArray answer = readLine(timeoutMs);
    // After "reappear" the emulator names a new terminal, so the text after "ok " replaces the
    // stored path.
    if (line.trimmed() == "reappear" && answer.startsWith("ok "))
        ptyPath_ = QString::fromLocal8Bit(answer.mid(3));
    return answer;
}

// Closing the write channel after "quit" gives the program end of input. If it is still running
// after 3 s it is killed and waited for once more.
void EmulatorProcess::stop() {
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.write("quit\n");
    process_.closeWriteChannel();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}
