/*
 * Fetches the published version file once per start() and reports how it compares with the running
 * version. start() sends a GET through a network manager created on first use, keeps the reply in
 * a guarded pointer and arms a single-shot deadline. Both the deadline and a size guard stop a
 * fetch by aborting the reply and setting a flag, so every fetch reaches finish() through the
 * reply's finished signal. finish() sorts out why a fetch failed, in a fixed order, before it
 * reads and compares the versions.
 */
#include "presenters/UpdateCheck.h"

#include "app/AppIdentity.h"
#include "app/Defaults.h"
#include "app/ReleaseVersion.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {
Q_LOGGING_CATEGORY(lcUpdateCheck, "presenters.UpdateCheck", QtInfoMsg)
}

UpdateCheck::UpdateCheck(QObject* parent)
    : QObject(parent)
    , deadline_(new QTimer(this))
    , address_(QString::fromLatin1(WebAddresses::VERSION_FILE))
    , running_version_(AppIdentity::versionString()) {
    deadline_->setSingleShot(true);
    // The deadline never emits anything itself: aborting makes the reply finish, and timed_out_
    // tells finish() that the cause was the time-out.
    connect(deadline_, &QTimer::timeout, this, [this] {
        if (reply_) {
            timed_out_ = true;
            reply_->abort();
        }
    });
}

// Disconnecting first means the finished signal that abort() raises never reaches finish(), so no
// signal is emitted by an object being destroyed.
UpdateCheck::~UpdateCheck() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

bool UpdateCheck::start() {
    if (isRunning())
        return false;
    // Flags from the previous fetch are cleared; otherwise an old time-out would be reported for a
    // later fetch that succeeded.
    timed_out_ = false;
    too_large_ = false;
    QNetworkRequest request(address_);
    // Follow redirects, but never from HTTPS to plain HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    qCInfo(lcUpdateCheck) << "Fetching" << address_.toString();
    // Made on first use: most runs never check.
    if (!network_)
        network_ = new QNetworkAccessManager(this);
    QNetworkReply* reply = network_->get(request);
    reply_ = reply;
    // The reply's own pointer is captured because reply_ is cleared in finish(). The flag makes
    // sure abort() is called only once, and the announced total is not used.
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
        if (received > MAX_FILE_SIZE && !too_large_) {
            too_large_ = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, &UpdateCheck::finish);
    // The timer runs over the whole exchange, redirects and download included.
    deadline_->start(timeout_);
    return true;
}

void UpdateCheck::finish() {
    deadline_->stop();
    // reply_ is cleared before any signal goes out, so isRunning() is false and a slot may call
    // start() again at once.
    QNetworkReply* reply = reply_.data();
    reply_.clear();
    if (!reply)
        return;
    // The reply is deleted later, not at once, because it is still read below and this runs inside
    // its own finished signal.
    reply->deleteLater();

    // With no HTTP status the attribute converts to 0, which counts as a bad status, but only when
    // no network error was reported.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString reason;
    // The flags are tested before error(), because the code's own abort also shows up as an error.
    // This way the report gives the real cause, such as "no answer within 10000 ms" with the
    // default time-out.
    if (timed_out_)
        reason = QStringLiteral("no answer within %1 ms").arg(timeout_.count());
    else if (too_large_)
        reason = QStringLiteral("the answer is longer than %1 bytes").arg(MAX_FILE_SIZE);
    else if (reply->error() != QNetworkReply::NoError)
        reason = reply->errorString();
    else if (status < 200 || status > 299)
        reason = QStringLiteral("HTTP status %1").arg(status);
    if (!reason.isEmpty()) {
        qCWarning(lcUpdateCheck) << "Update check failed:" << reason;
        emit failed(reason);
        return;
    }

    const QByteArray bytes = reply->readAll();
    const auto published = ReleaseVersion::fromVersionFile(bytes);
    const auto running = ReleaseVersion::parse(running_version_);
    if (!published || !running) {
        // Only the first 64 bytes are shown, percent-encoded so that control or non-Latin bytes
        // log as readable text.
        reason = QStringLiteral("not a version number: %1")
                     .arg(QString::fromLatin1(bytes.left(64).toPercentEncoding()));
        qCWarning(lcUpdateCheck) << "Update check failed:" << reason;
        emit failed(reason);
        return;
    }
    qCInfo(lcUpdateCheck) << "Published version" << published->toString() << "running"
                          << running->toString();
    // Only a strictly later published version counts; an equal one gives upToDate().
    if (*published > *running)
        emit newerVersionFound(published->toString());
    else
        emit upToDate();
}
