/*
 * Reads settings values through QVariant conversions and turns a failed conversion into no value,
 * so a malformed stored value counts as absent.
 */
#include "app/StoredValue.h"

#include <QSettings>
#include <QVariant>

#include <cmath>

std::optional<QString> StoredValue::folder(const QSettings& settings, const QString& key) {
    const QString folder = settings.value(key).toString();
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

bool StoredValue::flag(const QSettings& settings, const QString& key, bool fallback) {
    // Goes through integer(), so "2" reads as true and "yes" gives the fallback.
    const std::optional<int> value = integer(settings, key);
    return value ? *value != 0 : fallback;
}

std::optional<int> StoredValue::integer(const QSettings& settings, const QString& key) {
    bool ok = false;
    const int value = settings.value(key).toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<double> StoredValue::real(const QSettings& settings, const QString& key) {
    bool ok = false;
    const double value = settings.value(key).toDouble(&ok);
    // NaN and infinities can convert with ok set, so they are rejected separately.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}
