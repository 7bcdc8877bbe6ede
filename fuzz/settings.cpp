// The settings read at start, from a settings file of arbitrary bytes: the window's remembered
// values, its place on the screens, and the time series bands. Nothing may crash or hang, every
// value taken is of its kind, the window ends up on a screen, and the bands read are bands that
// can be followed and that write back and read again as the same.

#include "FuzzCheck.h"
#include "app/StoredValue.h"
#include "app/WindowPlacement.h"
#include "data/StoredBands.h"

#include <QFile>
#include <QPoint>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// A new file each time: the settings' own cache knows a file by its name.
QString freshPath() {
    static unsigned count = 0;
    return folder().filePath(QStringLiteral("settings-%1.conf").arg(++count));
}

bool sameBand(const SeriesBand& a, const SeriesBand& b) {
    return a.kind == b.kind && a.name == b.name && a.centre == b.centre &&
           a.half_width == b.half_width && a.integral == b.integral && a.numerator == b.numerator &&
           a.denominator == b.denominator;
}

void checkWindow(const QSettings& settings) {
    StoredValue::folder(settings, QStringLiteral("Autosave Dir"));
    StoredValue::flag(settings, QStringLiteral("Maximised"), true);
    StoredValue::integer(settings, QStringLiteral("accumulation"));
    if (const auto delay = StoredValue::real(settings, QStringLiteral("delay")))
        check(std::isfinite(*delay));

    const QVariant position = settings.value(QStringLiteral("Position"));
    const QVariant geometry = settings.value(QStringLiteral("Geometry"));
    const QPoint point =
        position.userType() == QMetaType::QPoint ? position.toPoint() : QPoint(0, 0);
    const QSize size = geometry.userType() == QMetaType::QRect && geometry.toRect().isValid()
                           ? geometry.toRect().size()
                           : QSize(1024, 700);
    const QVector<QRect> screens{QRect(0, 0, 800, 600), QRect(800, -200, 1920, 1080)};
    const QRect placed = WindowPlacement::onScreen(point, size, screens);
    // Either the stored place is kept, or the window fits the first screen.
    check((placed.topLeft() == point && placed.size() == size) || screens.first().contains(placed));
}

void checkBands(QSettings& settings) {
    settings.beginGroup(QStringLiteral("Time Series"));
    const StoredBands::Read read = StoredBands::read(settings);
    settings.endGroup();
    check(read.entries.size() <= StoredBands::MAX_BANDS);
    for (int i = 0; i < read.entries.size(); ++i) {
        const StoredBands::Entry& entry = read.entries[i];
        check(entry.drawn >= 0 && entry.drawn <= 2);
        const SeriesBand& band = entry.band;
        if (band.kind == SeriesBand::Kind::Ratio) {
            check(band.operandsBefore(i));
        } else {
            check(std::isfinite(band.centre) && std::isfinite(band.half_width));
            check(band.half_width > 0.0);
        }
    }

    // Written back and read again, the same bands, and nothing more to say.
    QSettings again(freshPath(), QSettings::IniFormat);
    again.beginGroup(QStringLiteral("Time Series"));
    StoredBands::write(again, read.entries);
    const StoredBands::Read back = StoredBands::read(again);
    again.endGroup();
    check(back.notice.isEmpty());
    check(back.entries.size() == read.entries.size());
    for (int i = 0; i < read.entries.size(); ++i) {
        check(sameBand(back.entries[i].band, read.entries[i].band));
        check(back.entries[i].on == read.entries[i].on);
        check(back.entries[i].drawn == read.entries[i].drawn);
        check(back.entries[i].colour.has_value() == read.entries[i].colour.has_value());
    }
    again.clear();
    QFile::remove(again.fileName());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check(folder().isValid());
    const QString path = freshPath();
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("Last Used"));
        checkWindow(settings);
        settings.endGroup();
        checkBands(settings);
    }
    QFile::remove(path);
    return 0;
}
