#include "CalibrationHistory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <cmath>

namespace {

QJsonArray numbers(const std::vector<double>& values) {
    QJsonArray array;
    for (double value : values)
        array.append(value);
    return array;
}

std::optional<std::vector<double>> readNumbers(const QJsonValue& value) {
    if (!value.isArray())
        return std::nullopt;
    std::vector<double> result;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isDouble())
            return std::nullopt;
        result.push_back(item.toDouble());
    }
    return result;
}

} // namespace

CalibrationHistory::CalibrationHistory(const QString& path)
    : path_(path.isEmpty() ? defaultPath() : path) {}

QString CalibrationHistory::defaultPath() {
    const QFileInfo settings(QSettings().fileName());
    return settings.dir().filePath(settings.completeBaseName() +
                                   QStringLiteral(" calibrations.jsonl"));
}

QByteArray CalibrationHistory::toLine(const Entry& entry) {
    QJsonArray points;
    for (const auto& [pixel, wavelength] : entry.points)
        points.append(QJsonArray{pixel, wavelength});
    const QJsonObject object{
        {QStringLiteral("device"), entry.device},
        {QStringLiteral("date"), entry.date.toString(Qt::ISODateWithMs)},
        {QStringLiteral("before"), numbers(entry.before)},
        {QStringLiteral("after"), numbers(entry.after)},
        {QStringLiteral("rms"), entry.rms},
        {QStringLiteral("lamp"), entry.lamp},
        {QStringLiteral("points"), points},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<CalibrationHistory::Entry> CalibrationHistory::fromLine(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    Entry entry;
    entry.device = object.value(QStringLiteral("device")).toString();
    entry.date =
        QDateTime::fromString(object.value(QStringLiteral("date")).toString(), Qt::ISODateWithMs);
    const auto before = readNumbers(object.value(QStringLiteral("before")));
    const auto after = readNumbers(object.value(QStringLiteral("after")));
    if (entry.device.isEmpty() || !entry.date.isValid() || !before || !after)
        return std::nullopt;
    entry.before = *before;
    entry.after = *after;
    entry.rms = object.value(QStringLiteral("rms")).toDouble();
    entry.lamp = object.value(QStringLiteral("lamp")).toString();
    for (const QJsonValue& point : object.value(QStringLiteral("points")).toArray()) {
        const QJsonArray pair = point.toArray();
        if (pair.size() == 2)
            entry.points.append({pair[0].toDouble(), pair[1].toDouble()});
    }
    return entry;
}

bool CalibrationHistory::append(const Entry& entry, QString* error) const {
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QByteArray line = toLine(entry);
    // A file cut short (a full disk, a crash while writing) ends inside a line: the new entry
    // starts a line of its own instead of being glued to the broken one.
    const QFileInfo info(path_);
    const qint64 size = info.isFile() ? info.size() : 0;
    if (size > 0) {
        QFile tail(path_);
        if (tail.open(QIODevice::ReadOnly) && tail.seek(size - 1) && tail.read(1) != "\n")
            line.prepend('\n');
    }
    QFile file(path_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(line) != line.size() ||
        !file.flush()) {
        if (error)
            *error =
                QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path_), file.errorString());
        // What part of the line reached the file is taken back, where the file allows it.
        if (file.isOpen() && info.isFile() && file.size() > size)
            file.resize(size);
        return false;
    }
    return true;
}

QVector<CalibrationHistory::Entry> CalibrationHistory::entries() const {
    QVector<Entry> list;
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return list;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        if (const auto entry = fromLine(line))
            list.append(*entry);
    }
    return list;
}

std::optional<CalibrationHistory::Entry> CalibrationHistory::last(const QString& device) const {
    const QVector<Entry> list = entries();
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        if (it->device == device)
            return *it;
    return std::nullopt;
}
