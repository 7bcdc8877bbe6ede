#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// The device emulator (quorix-device-emulator) as a child process of a test: started with the
// given options, it offers a pseudo-terminal whose path ptyPath() returns, and takes control
// commands ("trigger", "fault bad-tail 2", "vanish", "stats", ...) through sendControl(). The
// program's path comes from the environment variable QUORIX_EMULATOR. The destructor ends it.
//
// Use from the thread that created the object (QProcess is not thread-safe).
class EmulatorProcess {
public:
    // Starts the emulator and waits up to `startTimeoutMs` for its terminal path; check
    // isRunning() / errorString() afterwards.
    explicit EmulatorProcess(const QStringList& arguments = {}, int startTimeoutMs = 10000);
    ~EmulatorProcess();

    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    // The emulator's program path from QUORIX_EMULATOR (empty when unset).
    static QString programPath();

    bool isRunning() const;
    // Why the emulator is not running (empty while it runs).
    QString errorString() const;
    // The slave side of the emulator's pseudo-terminal, e.g. "/dev/pts/3".
    QString ptyPath() const { return ptyPath_; }

    // Sends one control command and returns the emulator's answer line without its line end
    // ("ok ...", "error ..."), or an empty text when none came within `timeoutMs`. After
    // "reappear" ptyPath() names the new terminal.
    QByteArray sendControl(const QByteArray& line, int timeoutMs = 5000);
    // One field of the "stats" answer ("frames", "stops", "itime", "pending", ...), or -1 when
    // the answer has no such field.
    qint64 stat(const QByteArray& name);

    // Ends the emulator ("quit", then a kill when it does not end); idempotent.
    void stop();

private:
    QByteArray readLine(int timeoutMs);

    QProcess process_;
    QString ptyPath_;
    QString error_;
};
