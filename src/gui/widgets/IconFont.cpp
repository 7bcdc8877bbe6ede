#include "widgets/IconFont.h"

#include "widgets/IconFontEngine.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QPainterPath>
#include <QPalette>
#include <QRawFont>
#include <QRectF>
#include <QVector>
#include <optional>

Q_LOGGING_CATEGORY(lcIconFont, "util.IconFont", QtInfoMsg)

// Q_INIT_RESOURCE must be used outside any namespace.
static void initIconFontResources() {
    Q_INIT_RESOURCE(icon_fonts);
}

namespace {

// The pixel size glyph outlines are taken at; the engine scales them to the size drawn.
constexpr qreal outlinePixelSize = 100.0;

// The Phosphor weights besides the regular one, chosen by a "-<weight>" suffix on the name.
const QLatin1String phosphorWeights[] = {QLatin1String("thin"), QLatin1String("light"),
                                         QLatin1String("bold"), QLatin1String("fill")};

// One font of the resources: "mdi6", "mdi", "fa", "ei", "ph" or "ph-<weight>".
struct LoadedFont {
    bool usable = false;
    QRawFont raw;
    QHash<QString, uint> codePoints;
};

struct Glyph {
    QPainterPath outline;
    QRectF box;
};

// Reads ":/icon-fonts/<key>.*" into the font database and a raw font, with the name table.
// The outlines are taken from the raw font rather than by family name: both Material Design
// versions call themselves "Material Design Icons", so a family name could pick either file.
LoadedFont loadFont(const QString& key) {
    initIconFontResources();
    LoadedFont font;

    QFile fontFile(QStringLiteral(":/icon-fonts/%1.ttf").arg(key));
    QFile tableFile(QStringLiteral(":/icon-fonts/%1.charmap").arg(key));
    if (!fontFile.open(QIODevice::ReadOnly) || !tableFile.open(QIODevice::ReadOnly)) {
        qCWarning(lcIconFont) << "icon font" << key << "is missing from the resources";
        return font;
    }
    const QByteArray data = fontFile.readAll();
    const int id = QFontDatabase::addApplicationFontFromData(data);
    font.raw = QRawFont(data, outlinePixelSize, QFont::PreferNoHinting);
    if (id < 0 || !font.raw.isValid()) {
        qCWarning(lcIconFont) << "icon font" << key << "could not be loaded";
        return font;
    }

    while (!tableFile.atEnd()) {
        const QByteArray line = tableFile.readLine().trimmed();
        const int space = line.indexOf(' ');
        bool ok = false;
        const uint code = line.mid(space + 1).toUInt(&ok, 16);
        if (space <= 0 || !ok) {
            qCWarning(lcIconFont) << "icon font" << key << "has a bad table line" << line;
            continue;
        }
        font.codePoints.insert(QString::fromLatin1(line.left(space)), code);
    }
    font.usable = !font.codePoints.isEmpty();
    qCDebug(lcIconFont) << "loaded icon font" << key << "as"
                        << QFontDatabase::applicationFontFamilies(id) << "with"
                        << font.codePoints.size() << "icons";
    return font;
}

const LoadedFont& fontFor(const QString& key) {
    static QHash<QString, LoadedFont> fonts;
    auto it = fonts.find(key);
    if (it == fonts.end())
        it = fonts.insert(key, loadFont(key));
    return *it;
}

// Splits "<set>.<icon>" into the font key and the name in that font's table.
bool splitName(const QString& name, QString* key, QString* icon) {
    const int dot = name.indexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return false;
    const QString set = name.left(dot);
    *icon = name.mid(dot + 1);
    if (set == QLatin1String("ph")) {
        *key = set;
        for (const QLatin1String& weight : phosphorWeights) {
            const QString suffix = QLatin1Char('-') + weight;
            if (icon->endsWith(suffix) && icon->size() > suffix.size()) {
                icon->chop(suffix.size());
                *key = QStringLiteral("ph-") + weight;
                break;
            }
        }
        return true;
    }
    if (set == QLatin1String("mdi6") || set == QLatin1String("mdi") || set == QLatin1String("fa") ||
        set == QLatin1String("ei")) {
        *key = set;
        return true;
    }
    return false;
}

Glyph makeGlyph(const LoadedFont& font, uint code, bool* found) {
    const QVector<quint32> indexes = font.raw.glyphIndexesForString(QString::fromUcs4(&code, 1));
    *found = indexes.size() == 1 && indexes.front() != 0;
    if (!*found)
        return {};
    const qreal advance = font.raw.advancesForGlyphIndexes(indexes).value(0).x();
    const qreal ascent = font.raw.ascent();
    return {font.raw.pathForGlyph(indexes.front()),
            QRectF(0.0, -ascent, advance, ascent + font.raw.descent())};
}

// The glyph the name stands for, or nothing for a name no font draws.
std::optional<Glyph> glyphFor(const QString& name) {
    static QHash<QString, Glyph> glyphs;
    const auto cached = glyphs.constFind(name);
    if (cached != glyphs.constEnd())
        return *cached;

    QString key;
    QString icon;
    if (!splitName(name, &key, &icon))
        return std::nullopt;
    const LoadedFont& font = fontFor(key);
    const auto code = font.codePoints.constFind(icon);
    if (!font.usable || code == font.codePoints.constEnd())
        return std::nullopt;
    bool found = false;
    const Glyph glyph = makeGlyph(font, *code, &found);
    if (!found)
        return std::nullopt;
    glyphs.insert(name, glyph);
    return glyph;
}

} // namespace

QIcon IconFont::icon(const QString& name, const QColor& color) {
    const std::optional<Glyph> glyph = glyphFor(name);
    if (!glyph) {
        qCWarning(lcIconFont) << "unknown icon" << name;
        return QIcon();
    }
    const QColor fill =
        color.isValid() ? color : QGuiApplication::palette().color(QPalette::WindowText);
    return QIcon(new IconFontEngine(name, glyph->outline, glyph->box, fill));
}

bool IconFont::hasIcon(const QString& name) {
    return glyphFor(name).has_value();
}
