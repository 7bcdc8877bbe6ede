/*
 * Tests IconFont, which turns a set-prefixed icon name into a coloured QIcon drawn from a font
 * glyph. Helpers render icons to ARGB32 images and measure them: the count of opaque pixels near a
 * colour, the total ink as a sum of opacities, and the bounds of the ink. IconFontLog captures the
 * messages of the util.IconFont logging category, which lets the tests show that hasIcon stays
 * silent while icon() warns exactly once for a bad name. The tests cover every used name drawing a
 * distinct glyph, malformed and unknown names, keeping the two Material Design sets apart, and
 * Phosphor weight suffixes. They also cover colour, icon modes, sizing and centring, and painting
 * at a device pixel ratio. An overview sheet is written only when an environment variable names a
 * folder.
 */
#include "widgets/IconFont.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QtTest>
#include <cstdlib>

namespace {

// Every icon name the application uses.
const QStringList usedNames{
    "mdi6.window-close",
    "mdi6.triangle-wave",
    "mdi6.transit-connection-variant",
    "mdi6.theme-light-dark",
    "mdi6.stop",
    "mdi6.speedometer",
    "mdi6.restart",
    "mdi6.play",
    "mdi6.pin",
    "mdi6.note-text",
    "mdi6.information-outline",
    "mdi6.help-circle-outline",
    "mdi6.folder-open",
    "mdi6.flip-to-front",
    "mdi6.flip-to-back",
    "mdi6.content-save",
    "mdi6.code-tags",
    "mdi6.chart-bell-curve",
    "mdi6.cancel",
    "mdi6.animation-play",
    "mdi.pin-outline",
    "mdi.delete",
    "mdi.checkbox-multiple-marked",
    "mdi.checkbox-multiple-blank-outline",
    "mdi.cancel",
    "fa.refresh",
    "fa.lightbulb-o",
    "fa.angle-double-down",
    "ei.folder-open",
    "ei.adjust-alt",
    "ph.arrows-clockwise-bold",
};

// Chosen far apart. Their channel distance is 190 + 30 + 190 = 410, well beyond the 60 that
// pixelsNear accepts, so neither colour is ever counted as the other.
const QColor red(220, 30, 30);
const QColor blue(30, 60, 220);

// Converting to ARGB32 gives a single unpremultiplied format, so the pixel helpers read every
// image alike.
QImage render(const QIcon& icon, QSize size = QSize(20, 20), QIcon::Mode mode = QIcon::Normal) {
    return icon.pixmap(size, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage render(const QString& name, const QColor& color = red, QSize size = QSize(20, 20)) {
    return render(IconFont::icon(name, color), size);
}

// Opaque pixels within a small distance of the colour.
int pixelsNear(const QImage& image, const QColor& color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = QColor::fromRgba(image.pixel(x, y));
            // Manhattan distance over the RGB channels, with alpha left out. For example, a pixel
            // (200, 40, 40) lies 20 + 10 + 10 = 40 from red and counts.
            const int distance = std::abs(pixel.red() - color.red()) +
                                 std::abs(pixel.green() - color.green()) +
                                 std::abs(pixel.blue() - color.blue());
            // The alpha floor of 200 leaves out anti-aliased edges, whose colour is blended.
            count += pixel.alpha() >= 200 && distance <= 60 ? 1 : 0;
        }
    }
    return count;
}

// The amount of ink: the sum of the pixels' opacities, in whole pixels.
double ink(const QImage& image) {
    double total = 0.0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            total += qAlpha(image.pixel(x, y)) / 255.0;
    return total;
}

// The smallest rectangle holding every pixel that is more than a quarter opaque.
QRect inkBounds(const QImage& image) {
    // Starts as a null rectangle. Uniting a null rectangle yields the other one, so the first
    // pixel seeds the bounds, and an image with no ink returns null.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 64)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The records of the icon font's logging category written while it lives.
class IconFontLog {
public:
    // Clears the shared records so this log sees only messages written during its own life. It
    // keeps the previous handler so the destructor can restore it.
    IconFontLog() {
        records().clear();
        previous_ = qInstallMessageHandler(&IconFontLog::handle);
    }
    ~IconFontLog() { qInstallMessageHandler(previous_); }
    IconFontLog(const IconFontLog&) = delete;
    IconFontLog& operator=(const IconFontLog&) = delete;

    // A function-local static, because the handler is a plain function with no object to hold the
    // list. Every instance shares it, so a second live log would clear the first one's records.
    static QList<QPair<QtMsgType, QString>>& records() {
        static QList<QPair<QtMsgType, QString>> list;
        return list;
    }

private:
    // Messages from other categories are dropped here, not passed to the previous handler, for as
    // long as the log lives.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (QLatin1String(context.category) == QLatin1String("util.IconFont"))
            records().append({type, message});
    }

    QtMessageHandler previous_ = nullptr;
};

} // namespace

// Lets QIcon::Mode serve as a QTest data column and as a QFETCH type.
Q_DECLARE_METATYPE(QIcon::Mode)

class IconFontTest : public QObject {
    Q_OBJECT

private slots:
    void usedIconsDraw_data();
    void usedIconsDraw();
    void differentNamesDrawDifferentImages();
    void unknownNames_data();
    void unknownNames();
    void materialDesignVersionsAreSeparate_data();
    void materialDesignVersionsAreSeparate();
    void phosphorSuffixPicksWeight();
    void colourIsHonoured();
    void modes_data();
    void modes();
    void drawsAtRequestedSize_data();
    void drawsAtRequestedSize();
    void paintsAtDevicePixelRatio();
    void overviewPicture();
};

void IconFontTest::usedIconsDraw_data() {
    QTest::addColumn<QString>("name");
    // One data row per used name, named after it, so a failure names the icon.
    for (const QString& name : usedNames)
        QTest::newRow(qPrintable(name)) << name;
}

void IconFontTest::usedIconsDraw() {
    QFETCH(QString, name);

    QVERIFY(IconFont::hasIcon(name));
    const QIcon icon = IconFont::icon(name, red);
    QVERIFY(!icon.isNull());
    const QImage image = render(icon);
    QCOMPARE(image.size(), QSize(20, 20));
    const int near = pixelsNear(image, red);
    QVERIFY2(near > 5, qPrintable(QString::number(near)));
    // A glyph, not a filled square.
    QVERIFY2(ink(image) < 0.8 * 20 * 20, qPrintable(QString::number(ink(image))));
}

void IconFontTest::differentNamesDrawDifferentImages() {
    QVector<QImage> images;
    for (const QString& name : usedNames)
        images.append(render(name));
    for (int i = 0; i < usedNames.size(); ++i) {
        for (int j = i + 1; j < usedNames.size(); ++j) {
            // The same icon from two sets ("mdi.cancel", "mdi6.cancel") may well look the same.
            if (usedNames[i].section('.', 1) == usedNames[j].section('.', 1))
                continue;
            // QImage comparison checks every pixel, so two icons differing anywhere pass.
            QVERIFY2(images[i] != images[j], qPrintable(usedNames[i] + " " + usedNames[j]));
        }
    }
}

void IconFontTest::unknownNames_data() {
    QTest::addColumn<QString>("name");

    QTest::newRow("unknown icon") << "mdi6.no-such-icon";
    QTest::newRow("unknown set") << "zz.play";
    QTest::newRow("no set") << "play";
    QTest::newRow("empty") << "";
    QTest::newRow("set only") << "mdi6.";
    QTest::newRow("icon only") << ".play";
    QTest::newRow("wrong case") << "mdi6.Play";
    QTest::newRow("class prefix kept") << "mdi6.mdi-play";
    QTest::newRow("Elusive class prefix") << "el.adjust-alt";
    QTest::newRow("unsupported Phosphor weight") << "ph.arrows-clockwise-duotone";
    QTest::newRow("Phosphor weight only") << "ph.-bold";
    QTest::newRow("weight on another set") << "mdi6.play-bold";
    // In the style sheet, but its code point has no glyph in the font.
    QTest::newRow("no glyph") << "mdi6.blank";
}

void IconFontTest::unknownNames() {
    QFETCH(QString, name);

    IconFontLog log;
    // Asking whether an icon exists must not log anything. Only icon() warns.
    QVERIFY(!IconFont::hasIcon(name));
    QVERIFY(IconFontLog::records().isEmpty());

    const QIcon icon = IconFont::icon(name, red);
    QVERIFY(icon.isNull());
    // A null icon also yields a null pixmap, so callers drawing it get nothing rather than a
    // placeholder.
    QVERIFY(icon.pixmap(20, 20).isNull());
    // Exactly one warning, and it names the requested icon.
    QCOMPARE(IconFontLog::records().size(), 1);
    QCOMPARE(IconFontLog::records().front().first, QtWarningMsg);
    QVERIFY(IconFontLog::records().front().second.contains(name));
}

void IconFontTest::materialDesignVersionsAreSeparate_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");

    // Added in version 6: its code point has no glyph in the version 5 font.
    QTest::newRow("new in 6, as mdi6") << "mdi6.account-arrow-down" << true;
    QTest::newRow("new in 6, as mdi") << "mdi.account-arrow-down" << false;
    // Removed in version 6: only the version 5 font has its glyph.
    QTest::newRow("dropped in 6, as mdi") << "mdi.adobe" << true;
    QTest::newRow("dropped in 6, as mdi6") << "mdi6.adobe" << false;
}

void IconFontTest::materialDesignVersionsAreSeparate() {
    QFETCH(QString, name);
    QFETCH(bool, exists);

    QCOMPARE(IconFont::hasIcon(name), exists);
    // QTest also fails if this expected warning never arrives. For a missing glyph, the test
    // therefore also checks that icon() reports an unknown icon.
    if (!exists)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unknown icon"));
    const QIcon icon = IconFont::icon(name, red);
    QCOMPARE(icon.isNull(), !exists);
    if (exists)
        QVERIFY(pixelsNear(render(icon), red) > 5);
}

void IconFontTest::phosphorSuffixPicksWeight() {
    // The line weights from the lightest to the heaviest: each puts more ink down than the one
    // before. The filled weight is a shape of its own, unlike every line weight.
    const QStringList lines{"ph.arrows-clockwise-thin", "ph.arrows-clockwise-light",
                            "ph.arrows-clockwise", "ph.arrows-clockwise-bold"};
    // Drawn at 64 x 64 so the ink differences between weights are large enough to measure.
    const QImage filled = render("ph.arrows-clockwise-fill", red, QSize(64, 64));
    QVERIFY(ink(filled) > 0.0);
    // Starting at zero, the thin weight only needs to draw some ink.
    double previous = 0.0;
    for (const QString& name : lines) {
        QVERIFY2(IconFont::hasIcon(name), qPrintable(name));
        const QImage image = render(name, red, QSize(64, 64));
        QVERIFY2(ink(image) > previous, qPrintable(name + " " + QString::number(ink(image))));
        // No line weight may come out pixel for pixel the same as the filled shape.
        QVERIFY2(image != filled, qPrintable(name));
        previous = ink(image);
    }
}

void IconFontTest::colourIsHonoured() {
    const QImage inRed = render("mdi6.play", red);
    const QImage inBlue = render("mdi6.play", blue);

    QVERIFY(pixelsNear(inRed, red) > 5);
    // No pixel may land near the other colour; the 410 distance between them rules out blending
    // into a match.
    QCOMPARE(pixelsNear(inRed, blue), 0);
    QVERIFY(pixelsNear(inBlue, blue) > 5);
    QCOMPARE(pixelsNear(inBlue, red), 0);
    // Same shape, other colour.
    QCOMPARE(inRed.convertToFormat(QImage::Format_Alpha8),
             inBlue.convertToFormat(QImage::Format_Alpha8));
}

void IconFontTest::modes_data() {
    QTest::addColumn<QIcon::Mode>("mode");
    QTest::addColumn<bool>("inColour");

    QTest::newRow("normal") << QIcon::Normal << true;
    QTest::newRow("active") << QIcon::Active << true;
    QTest::newRow("selected") << QIcon::Selected << true;
    QTest::newRow("disabled") << QIcon::Disabled << false;
}

void IconFontTest::modes() {
    QFETCH(QIcon::Mode, mode);
    QFETCH(bool, inColour);

    const QIcon icon = IconFont::icon("mdi6.stop", red);
    const QImage image = render(icon, QSize(20, 20), mode);
    const QImage normal = render(icon);
    QCOMPARE(pixelsNear(image, red) > 5, inColour);
    QCOMPARE(inkBounds(image), inkBounds(normal));
    if (inColour) {
        // Active and selected modes must be pixel for pixel the same as normal, not tinted.
        QCOMPARE(image, normal);
        return;
    }
    // Disabled: the same shape in a faded grey.
    QVERIFY(ink(image) < 0.6 * ink(normal));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Grey means the three channels lie within 2 of each other for every pixel that is not
            // fully transparent.
            if (qAlpha(pixel) > 0)
                QVERIFY(std::abs(qRed(pixel) - qBlue(pixel)) <= 2 &&
                        std::abs(qGreen(pixel) - qBlue(pixel)) <= 2);
        }
    }
}

void IconFontTest::drawsAtRequestedSize_data() {
    QTest::addColumn<QSize>("size");

    QTest::newRow("16") << QSize(16, 16);
    QTest::newRow("20") << QSize(20, 20);
    QTest::newRow("32") << QSize(32, 32);
    QTest::newRow("64") << QSize(64, 64);
    QTest::newRow("wide") << QSize(60, 20);
    QTest::newRow("tall") << QSize(20, 60);
}

void IconFontTest::drawsAtRequestedSize() {
    QFETCH(QSize, size);

    // A square glyph in the middle of its cell.
    const QImage reference = render("mdi6.stop", red, QSize(100, 100));
    const QImage image = render("mdi6.stop", red, size);
    QCOMPARE(image.size(), size);

    // Fitted into the shorter side: the ink grows with its square.
    const int side = std::min(size.width(), size.height());
    // For example, 60 x 20 gives side 20, so the expected ink is 400 / 10000, that is 4 % of the
    // reference ink, within a 15 % tolerance.
    const double expected = ink(reference) * side * side / (100.0 * 100.0);
    QVERIFY2(std::abs(ink(image) - expected) < 0.15 * expected,
             qPrintable(QString("%1 %2").arg(ink(image)).arg(expected)));

    // Centred on both axes.
    const QRect bounds = inkBounds(image);
    // The left margin is bounds.left() and the right margin is width - 1 - bounds.right(). They
    // may differ by at most one pixel, and likewise top and bottom.
    QVERIFY(std::abs(bounds.left() - (size.width() - 1 - bounds.right())) <= 1);
    QVERIFY(std::abs(bounds.top() - (size.height() - 1 - bounds.bottom())) <= 1);
}

void IconFontTest::paintsAtDevicePixelRatio() {
    // A 20 x 20 tool bar icon on a screen with two device pixels per logical one is drawn from
    // the outline at 40 x 40, not enlarged from 20 x 20.
    const QIcon icon = IconFont::icon("mdi6.chart-bell-curve", red);
    // A 40 x 40 image at ratio 2 is 20 x 20 in logical units, so the 20 x 20 rectangle below fills
    // it.
    QImage hiDpi(40, 40, QImage::Format_ARGB32_Premultiplied);
    hiDpi.setDevicePixelRatio(2.0);
    hiDpi.fill(Qt::transparent);
    {
        QPainter painter(&hiDpi);
        icon.paint(&painter, QRect(0, 0, 20, 20));
    }
    // Ratio reset so that pixel() and the comparison address all 40 x 40 device pixels.
    hiDpi.setDevicePixelRatio(1.0);
    const QImage painted = hiDpi.convertToFormat(QImage::Format_ARGB32);
    const QImage native = render(icon, QSize(40, 40));

    int differing = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            differing += std::abs(qAlpha(painted.pixel(x, y)) - qAlpha(native.pixel(x, y))) > 16;
    QCOMPARE(differing, 0);
    const QImage enlarged =
        render(icon).scaled(40, 40, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // It must also differ from a nearest-neighbour enlargement of the 20 x 20 image, which shows
    // it was not simply scaled up.
    QVERIFY(painted != enlarged);
}

void IconFontTest::overviewPicture() {
    // QUORIX_SCREENSHOTS=<folder> keeps a picture of every icon the application uses, for a look
    // by eye: each at 20 and at 48 pixels, and disabled.
    const QString shots = qEnvironmentVariable("QUORIX_SCREENSHOTS");
    if (shots.isEmpty()) {
        // QSKIP itself needs a second argument under -Wpedantic.
        QTest::qSkip("QUORIX_SCREENSHOTS is not set", __FILE__, __LINE__);
        return;
    }

    const int columns = 3;
    const QSize cell(420, 60);
    // Ceiling division. For example, 31 names in 3 columns give (31 + 2) / 3 = 11 rows.
    const int rows = (usedNames.size() + columns - 1) / columns;
    QImage sheet(cell.width() * columns, cell.height() * rows, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int i = 0; i < usedNames.size(); ++i) {
        // Name i fills column i % 3 of row i / 3.
        const QPoint origin((i % columns) * cell.width(), (i / columns) * cell.height());
        const QIcon icon = IconFont::icon(usedNames[i], QColor(20, 90, 180));
        // Within each cell, from left to right: the 20 pixel icon, the 48 pixel icon, the disabled
        // 20 pixel icon, then the name from x 114 on.
        painter.drawPixmap(origin + QPoint(6, 20), icon.pixmap(20, 20));
        painter.drawPixmap(origin + QPoint(32, 6), icon.pixmap(48, 48));
        painter.drawPixmap(origin + QPoint(86, 20), icon.pixmap(QSize(20, 20), QIcon::Disabled));
        painter.setPen(Qt::black);
        painter.drawText(QRect(origin + QPoint(114, 0), QSize(cell.width() - 114, cell.height())),
                         Qt::AlignVCenter | Qt::AlignLeft, usedNames[i]);
    }
    // Ends the painter so all drawing is finished on the sheet before it is saved.
    painter.end();
    QVERIFY(QDir().mkpath(shots));
    QVERIFY(sheet.save(QDir(shots).filePath(QStringLiteral("icons.png"))));
}

QTEST_MAIN(IconFontTest)
#include "IconFontTest.moc"
