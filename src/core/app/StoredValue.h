#pragma once

#include <QString>

#include <optional>

class QSettings;

// Values read back from the settings, which the user or another program may have edited: each
// reader gives no value (or the fallback) for anything that is not of its kind, never a guess.
class StoredValue {
public:
    StoredValue() = delete;

    // A remembered folder; no value when the key is absent or holds no text.
    static std::optional<QString> folder(const QSettings& settings, const QString& key);
    // Flags are stored as integers: 0 is false, any other integer true. A value that does not
    // read as an integer gives the fallback.
    static bool flag(const QSettings& settings, const QString& key, bool fallback);
    static std::optional<int> integer(const QSettings& settings, const QString& key);
    // A finite real number; anything else gives no value.
    static std::optional<double> real(const QSettings& settings, const QString& key);
};
