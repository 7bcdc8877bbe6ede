/*
 * Keeps a log of calibrations as JSON lines. toLine turns an Entry into one compact object ended
 * by a newline and fromLine turns such a line back, with non-finite numbers passing through number
 * and readNumber as text. append writes one line through WholeLinesFile; entries reads the whole
 * file, skipping blank lines and lines fromLine rejects; entriesOf and last filter that result by
 * identity. Only the path is kept, so every query reads the file again.
 */
#include "CalibrationHistory.h"

#include "data/WholeLinesFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <cmath>
#include <limits>

namespace {

// These texts are both what is written and the only strings readNumber accepts.
const QString NAN_TEXT = QStringLiteral("nan");
const QString INFINITY_TEXT = QStringLiteral("inf");
const QString NEGATIVE_INFINITY_TEXT = QStringLiteral("-inf");

// JSON has no non-finite numbers (QJsonValue would turn them into null): they are written as text.
QJsonValue number(double value) {
    if (std::isnan(value))
        return NAN_TEXT;
    if (std::isinf(value))
        return value > 0 ? INFINITY_TEXT : NEGATIVE_INFINITY_TEXT;
    return value;
}

// Any other value, such as a string "1.5" or a bool, gives no value, which rejects the array or
// point holding it.
std::optional<double> readNumber(const QJsonValue& value) {
    if (value.isDouble())
        return value.toDouble();
    // Older lines hold null where a non-finite number was written: which one is not known.
    if (value.isNull() || value.toString() == NAN_TEXT)
        return std::numeric_limits<double>::quiet_NaN();
    if (value.toString() == INFINITY_TEXT)
        return std::numeric_limits<double>::infinity();
    if (value.toString() == NEGATIVE_INFINITY_TEXT)
        return -std::numeric_limits<double>::infinity();
    return std::nullopt;
}

QJsonArray numbers(const std::vector<double>& values) {
    QJsonArray array;
    for (double value : values)
        array.append(number(value));
    return array;
}

// One unreadable item fails the whole array; an empty array reads as an empty vector.
std::optional<std::vector<double>> readNumbers(const QJsonValue& value) {
    if (!value.isArray())
        return std::nullopt;
    std::vector<double> result;
    for (const QJsonValue& item : value.toArray()) {
        const std::optional<double> read = readNumber(item);
        if (!read)
            return std::nullopt;
        result.push_back(*read);
    }
    return result;
}

QJsonObject identityObject(const DeviceIdentity& identity) {
    // The name is always written; the serial only when it is non-empty.
    QJsonObject object{{QStringLiteral("name"), identity.name()}};
    if (!identity.serial().isEmpty())
        object.insert(QStringLiteral("serial"), identity.serial());
    return object;
}

// An identity without a name is no identity (a serial number alone names no device).
DeviceIdentity readIdentity(const QJsonValue& value) {
    // A missing or non-object member gives an empty object, hence an empty name and an empty
    // identity.
    const QJsonObject object = value.toObject();
    const QString name = object.value(QStringLiteral("name")).toString();
    if (name.isEmpty())
        return {};
    return DeviceIdentity(name, object.value(QStringLiteral("serial")).toString());
}

} // namespace

CalibrationHistory::CalibrationHistory(const QString& path)
    : path_(path.isEmpty() ? defaultPath() : path) {}

QString CalibrationHistory::defaultPath() {
    // Example: settings at "x/App.conf" give "x/App calibrations.jsonl"; completeBaseName drops
    // only the last suffix.
    const QFileInfo settings(QSettings().fileName());
    return settings.dir().filePath(settings.completeBaseName() +
                                   QStringLiteral(" calibrations.jsonl"));
}

QByteArray CalibrationHistory::toLine(const Entry& entry) {
    QJsonArray points;
    // Two-element arrays, the shape fromLine's pair check expects.
    for (const auto& [pixel, wavelength] : entry.points)
        points.append(QJsonArray{number(pixel), number(wavelength)});
    QJsonObject object{
        {QStringLiteral("device"), entry.device},
        {QStringLiteral("date"), entry.date.toString(Qt::ISODateWithMs)},
        {QStringLiteral("before"), numbers(entry.before)},
        {QStringLiteral("after"), numbers(entry.after)},
        {QStringLiteral("rms"), number(entry.rms)},
        {QStringLiteral("lamp"), entry.lamp},
        {QStringLiteral("points"), points},
    };
    if (!entry.identity.isEmpty())
        object.insert(QStringLiteral("identity"), identityObject(entry.identity));
    // Compact JSON has no line breaks, so the added '\n' makes each entry exactly one line.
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
    entry.identity = readIdentity(object.value(QStringLiteral("identity")));
    entry.date =
        QDateTime::fromString(object.value(QStringLiteral("date")).toString(), Qt::ISODateWithMs);
    const auto before = readNumbers(object.value(QStringLiteral("before")));
    const auto after = readNumbers(object.value(QStringLiteral("after")));
    // Only device, date, before and after are required; rms, lamp and points may be missing.
    if (entry.device.isEmpty() || !entry.date.isValid() || !before || !after)
        return std::nullopt;
    entry.before = *before;
    entry.after = *after;
    // Missing or unreadable rms reads as 0.0; null reads as NaN.
    entry.rms = readNumber(object.value(QStringLiteral("rms"))).value_or(0.0);
    entry.lamp = object.value(QStringLiteral("lamp")).toString();
    // A malformed point is skipped alone rather than rejecting the entry.
    for (const QJsonValue& point : object.value(QStringLiteral("points")).toArray()) {
        const QJsonArray pair = point.toArray();
        if (pair.size() != 2)
            continue;
        const std::optional<double> pixel = readNumber(pair.at(0));
        const std::optional<double> wavelength = readNumber(pair.at(1));
        if (pixel && wavelength)
            entry.points.append({*pixel, *wavelength});
    }
    return entry;
}

bool CalibrationHistory::append(const Entry& entry, QString* error) const {
    // Its result is not checked; if the folder cannot be made, open fails and its error is
    // reported.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // A file cut short (a crash while writing) ends inside a line: the appended entry starts a
    // line of its own instead of being glued to the broken one. A line that does not fit is
    // taken back whole.
    WholeLinesFile file;
    // Short-circuits in order, so `error` holds the first step that failed.
    if (!file.open(path_, WholeLinesFile::Mode::Append) || !file.append(toLine(entry)) ||
        !file.close()) {
        if (error)
            *error = file.error();
        return false;
    }
    return true;
}

QVector<CalibrationHistory::Entry> CalibrationHistory::entries() const {
    QVector<Entry> list;
    QFile file(path_);
    // A missing or unreadable file reads as no entries, with no error.
    if (!file.open(QIODevice::ReadOnly))
        return list;
    while (!file.atEnd()) {
        // trimmed also removes "\r\n" and blanks, so blank lines are skipped.
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        if (const auto entry = fromLine(line))
            list.append(*entry);
    }
    return list;
}

QVector<CalibrationHistory::Entry>
CalibrationHistory::entriesOf(const DeviceIdentity& identity) const {
    QVector<Entry> list;
    // Lines without a recorded identity hold an empty one and so never match.
    if (identity.isEmpty())
        return list;
    const QVector<Entry> all = entries();
    // Reverse file order: the line appended last comes first; dates are not compared.
    for (auto it = all.crbegin(); it != all.crend(); ++it)
        if (it->identity == identity)
            list.append(*it);
    return list;
}

std::optional<CalibrationHistory::Entry>
CalibrationHistory::last(const DeviceIdentity& identity) const {
    const QVector<Entry> list = entriesOf(identity);
    if (list.isEmpty())
        return std::nullopt;
    return list.first();
}
