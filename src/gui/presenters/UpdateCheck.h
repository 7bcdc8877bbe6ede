#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Fetches the published version file in the background and compares its version with the
// running one. One fetch at a time; it ends after at most `timeout` with exactly one of the
// three signals, whatever goes wrong (no network, refused connection, error status, time-out,
// unreadable text).
class UpdateCheck : public QObject {
    Q_OBJECT

public:
    // The longest wait for the whole answer.
    static constexpr std::chrono::milliseconds DEFAULT_TIMEOUT{10000};
    // A version file is a few bytes; a longer answer is not one.
    static constexpr qint64 MAX_FILE_SIZE = 4096;

    explicit UpdateCheck(QObject* parent = nullptr);
    ~UpdateCheck() override;

    // Where the version file is fetched from; the maker's address unless set otherwise.
    void setAddress(const QUrl& address) { address_ = address; }
    QUrl address() const { return address_; }
    void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    std::chrono::milliseconds timeout() const { return timeout_; }
    // The version the published one is compared with; the application's own by default.
    void setRunningVersion(const QString& version) { running_version_ = version; }

    // Starts a fetch. Returns false, and starts nothing, while one is under way.
    bool start();
    bool isRunning() const { return !reply_.isNull(); }

signals:
    // The published version, in its normalised text, is later than the running one.
    void newerVersionFound(const QString& version);
    // The published version is not later than the running one.
    void upToDate();
    // The check failed; `reason` says why, for the log.
    void failed(const QString& reason);

private:
    void finish();

    QNetworkAccessManager* network_ = nullptr;
    QTimer* deadline_;
    QPointer<QNetworkReply> reply_;
    QUrl address_;
    std::chrono::milliseconds timeout_ = DEFAULT_TIMEOUT;
    QString running_version_;
    bool timed_out_ = false;
    bool too_large_ = false;
};
