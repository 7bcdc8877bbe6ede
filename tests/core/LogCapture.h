#pragma once

#include <QString>
#include <QVector>
#include <QtGlobal>

#include <mutex>

// Collects the log records written while it lives (from any thread), for suites that check what
// the code logs. Records are not passed on.
class LogCapture {
public:
    struct Record {
        QtMsgType type;
        QString category;
        QString message;
    };

    LogCapture() {
        std::lock_guard<std::mutex> lock(mutex());
        records().clear();
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QVector<Record> all() const {
        std::lock_guard<std::mutex> lock(mutex());
        return records();
    }

    // How many records of this level carry exactly this message.
    int count(QtMsgType type, const QString& message) const {
        int n = 0;
        for (const Record& r : all())
            n += r.type == type && r.message == message ? 1 : 0;
        return n;
    }
    bool contains(QtMsgType type, const QString& message) const { return count(type, message) > 0; }
    // Whether any record of this level contains the text.
    bool containsText(QtMsgType type, const QString& text) const {
        for (const Record& r : all())
            if (r.type == type && r.message.contains(text))
                return true;
        return false;
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static QVector<Record>& records() {
        static QVector<Record> r;
        return r;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        std::lock_guard<std::mutex> lock(mutex());
        records().append({type, QString::fromUtf8(context.category), message});
    }

    QtMessageHandler previous_ = nullptr;
};
