#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

// A compact JSON object whose members keep the order they were added in (QJsonObject sorts its
// keys). Keys and values are written by Qt's own JSON writer, so numbers keep every digit.
class JsonMembers {
public:
    JsonMembers& add(const QString& key, const QJsonValue& value);
    // A member whose value is JSON text already (a nested object or array).
    JsonMembers& addJson(const QString& key, const QByteArray& json);
    QByteArray toJson() const;

    // The JSON text of one value.
    static QByteArray valueText(const QJsonValue& value);
    // "[a,b,...]" of JSON texts.
    static QByteArray arrayText(const QList<QByteArray>& items);

private:
    QList<QPair<QString, QByteArray>> members_;
};
