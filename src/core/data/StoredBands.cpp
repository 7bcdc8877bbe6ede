/*
 * Reads and writes the stored band list as a settings array. read() checks each entry, keeps its
 * colour, on and drawn values beside it, lets SeriesBand::settle decide which bands stay, and
 * builds a notice naming what was dropped. write() replaces the whole array, and the kind text
 * that kindKey writes is what band() dispatches on when reading.
 */
#include "data/StoredBands.h"

#include "app/StoredValue.h"

#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

const QString ARRAY = QStringLiteral("bands");

// Window bands split by their integral flag into "integral" and "mean"; Ratio leaves the switch
// and reaches the final return, as would any other enum value.
QString kindKey(const SeriesBand& band) {
    switch (band.kind) {
    case SeriesBand::Kind::Window:
        return band.integral ? QStringLiteral("integral") : QStringLiteral("mean");
    case SeriesBand::Kind::Peak:
        return QStringLiteral("peak");
    case SeriesBand::Kind::Ratio:
        break;
    }
    return QStringLiteral("ratio");
}

// Builds one band from the current array entry, or no value when the kind is unknown or a needed
// number is missing or malformed. A ratio needs only its two indices; every other kind needs only
// centre and half_width.
std::optional<SeriesBand> band(const QSettings& settings) {
    const QString kind = settings.value(QStringLiteral("kind")).toString();
    if (kind == QLatin1String("ratio")) {
        const std::optional<int> numerator =
            StoredValue::integer(settings, QStringLiteral("numerator"));
        const std::optional<int> denominator =
            StoredValue::integer(settings, QStringLiteral("denominator"));
        if (!numerator || !denominator)
            return std::nullopt;
        return SeriesBand::ratio(*numerator, *denominator);
    }
    bool centre_ok = false;
    bool half_ok = false;
    const double centre = settings.value(QStringLiteral("centre")).toDouble(&centre_ok);
    const double half = settings.value(QStringLiteral("half_width")).toDouble(&half_ok);
    // Infinite or non-numeric text, and a half width of zero or below, drop the entry.
    if (!centre_ok || !half_ok || !std::isfinite(centre) || !std::isfinite(half) || !(half > 0.0))
        return std::nullopt;
    if (kind == QLatin1String("peak"))
        return SeriesBand::peak(centre, half);
    if (kind == QLatin1String("mean") || kind == QLatin1String("integral"))
        return SeriesBand::window(centre, half, kind == QLatin1String("integral"));
    return std::nullopt;
}

QString plural(int count, const char* one, const char* many) {
    return QString::fromLatin1(count == 1 ? one : many);
}

} // namespace

StoredBands::Read StoredBands::read(QSettings& settings) {
    const int stored = settings.beginReadArray(ARRAY);
    // A negative size reads no entries. For example, a stored size of 300 reads 256 entries, and
    // the other 44 are counted as unreadable below.
    const int count = std::clamp(stored, 0, MAX_BANDS);
    // Every entry as written, no value for one that cannot be read; then what stays of them.
    QVector<std::optional<SeriesBand>> read;
    QVector<Entry> extras;
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        std::optional<SeriesBand> entry = band(settings);
        if (entry)
            entry->name = settings.value(QStringLiteral("name")).toString();
        Entry extra;
        extra.colour = Rgb::fromText(settings.value(QStringLiteral("colour")).toString());
        // A missing "on" key means the band is drawn; a missing or unreadable "drawn" becomes 0,
        // and any other value is pulled into 0..2.
        extra.on = settings.value(QStringLiteral("on"), true).toBool();
        extra.drawn =
            std::clamp(StoredValue::integer(settings, QStringLiteral("drawn")).value_or(0), 0, 2);
        // read and extras stay aligned with the stored positions, which kept.positions refers back
        // to.
        read << entry;
        extras << extra;
    }
    settings.endArray();

    const SeriesBand::ReadBack kept = SeriesBand::settle(read);
    Read result;
    for (int b = 0; b < kept.bands.size(); ++b) {
        Entry entry = extras[kept.positions[b]];
        entry.band = kept.bands[b];
        result.entries << entry;
    }
    // Counts entries that settle refused plus those beyond MAX_BANDS; for example, 300 stored with
    // 2 refused gives 2 + 44 = 46.
    const int unreadable = int(kept.unreadable.size()) + (stored - count);
    QStringList lost;
    for (const int i : kept.lost_ratios)
        lost << (read[i]->name.isEmpty() ? QStringLiteral("band %1").arg(i + 1) : read[i]->name);
    QStringList notice;
    if (unreadable > 0)
        notice << QStringLiteral("%1 of the %2 time series bands in the settings could not be "
                                 "read and %3 dropped.")
                      .arg(unreadable)
                      .arg(stored)
                      .arg(plural(unreadable, "was", "were"));
    if (!lost.isEmpty())
        notice << QStringLiteral("The %1 that lost a band %2 dropped as well: %3.")
                      .arg(plural(int(lost.size()), "ratio", "ratios"),
                           plural(int(lost.size()), "was", "were"),
                           lost.join(QStringLiteral(", ")));
    result.notice = notice.join(QLatin1Char(' '));
    return result;
}

void StoredBands::write(QSettings& settings, const QVector<Entry>& entries) {
    // Removing the array first clears the keys of old entries beyond the new size, and also fields
    // an entry no longer writes, such as a colour that has become empty.
    settings.remove(ARRAY);
    settings.beginWriteArray(ARRAY, int(entries.size()));
    for (int i = 0; i < entries.size(); ++i) {
        settings.setArrayIndex(i);
        const Entry& entry = entries[i];
        settings.setValue(QStringLiteral("kind"), kindKey(entry.band));
        settings.setValue(QStringLiteral("name"), entry.band.name);
        // Every kind writes all the numeric fields; read() uses only those its kind needs.
        settings.setValue(QStringLiteral("centre"), entry.band.centre);
        settings.setValue(QStringLiteral("half_width"), entry.band.half_width);
        settings.setValue(QStringLiteral("numerator"), entry.band.numerator);
        settings.setValue(QStringLiteral("denominator"), entry.band.denominator);
        if (entry.colour)
            settings.setValue(QStringLiteral("colour"), entry.colour->text());
        settings.setValue(QStringLiteral("on"), entry.on);
        settings.setValue(QStringLiteral("drawn"), entry.drawn);
    }
    settings.endArray();
}
