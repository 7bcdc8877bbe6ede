/*
 * Builds ordered JSON objects by storing each member as a key plus ready-made JSON text and
 * joining them at the end; Qt's writer produces every key and scalar value through valueText().
 */
#include "JsonMembers.h"

#include <QJsonArray>
#include <QJsonDocument>

JsonMembers& JsonMembers::add(const QString& key, const QJsonValue& value) {
    return addJson(key, valueText(value));
}

JsonMembers& JsonMembers::addJson(const QString& key, const QByteArray& json) {
    members_.append({key, json});
    return *this;
}

QByteArray JsonMembers::toJson() const {
    QList<QByteArray> parts;
    for (const auto& member : members_)
        parts << valueText(member.first) + ':' + member.second;
    QByteArray text = arrayText(parts);
    // Swaps the brackets of arrayText's output for braces. Members a=1 and b=true give
    // ["a":1,"b":true], which becomes {"a":1,"b":true}; no members give [] and then {}.
    text.front() = '{';
    text.back() = '}';
    return text;
}

QByteArray JsonMembers::valueText(const QJsonValue& value) {
    // A one-element array is the smallest document Qt writes a bare value into.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Drops the one bracket at each end, so [2.5] becomes 2.5.
    return array.mid(1, array.size() - 2);
}

QByteArray JsonMembers::arrayText(const QList<QByteArray>& items) {
    QByteArray text = "[";
    for (int i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += ',';
        text += items[i];
    }
    return text + ']';
}
