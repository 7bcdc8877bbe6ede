#include "shell/QuorixResources.h"
#include "shell/SetStylesheet.h"

#include <QApplication>
#include <QMenu>
#include <QPalette>
#include <QtTest>

#include <algorithm>
#include <cstdlib>

// The two themes as the whole application sees them: palette colours (the disabled group has its
// own rows) and the compiled-in style sheet.
class ThemeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QuorixResources::init(); }
    void paletteColours_data();
    void paletteColours();
    void styleSheet_data();
    void styleSheet();
    void uncheckedMenuItemsShowTheirBox_data();
    void uncheckedMenuItemsShowTheirBox();
    void disabledTextIsNotEtchedBrightOnTheDarkTheme();
};

void ThemeTest::paletteColours_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("role");
    QTest::addColumn<QColor>("colour");
    const int active = QPalette::Active;
    const int inactive = QPalette::Inactive;
    const int disabled = QPalette::Disabled;
    QTest::newRow("dark Window") << true << active << int(QPalette::Window) << QColor(53, 53, 53);
    QTest::newRow("dark Base") << true << active << int(QPalette::Base) << QColor(42, 42, 42);
    QTest::newRow("dark Text, inactive")
        << true << inactive << int(QPalette::Text) << QColor(200, 200, 200);
    QTest::newRow("dark Highlight")
        << true << active << int(QPalette::Highlight) << QColor(42, 130, 218);
    QTest::newRow("dark Link") << true << active << int(QPalette::Link) << QColor(56, 252, 196);
    QTest::newRow("dark disabled Text")
        << true << disabled << int(QPalette::Text) << QColor(127, 127, 127);
    QTest::newRow("dark disabled Highlight")
        << true << disabled << int(QPalette::Highlight) << QColor(80, 80, 80);
    QTest::newRow("dark disabled Window keeps the common row")
        << true << disabled << int(QPalette::Window) << QColor(53, 53, 53);
    QTest::newRow("light Window") << false << active << int(QPalette::Window)
                                  << QColor(237, 239, 246);
    QTest::newRow("light Button") << false << active << int(QPalette::Button)
                                  << QColor(220, 222, 230);
    QTest::newRow("light Dark") << false << active << int(QPalette::Dark) << QColor(180, 182, 185);
    QTest::newRow("light Highlight, inactive")
        << false << inactive << int(QPalette::Highlight) << QColor(57, 73, 156);
    QTest::newRow("light PlaceholderText")
        << false << active << int(QPalette::PlaceholderText) << QColor(100, 100, 100);
    QTest::newRow("light disabled ButtonText")
        << false << disabled << int(QPalette::ButtonText) << QColor(115, 115, 115);
    QTest::newRow("light disabled Highlight")
        << false << disabled << int(QPalette::Highlight) << QColor(190, 190, 190);
}

void ThemeTest::paletteColours() {
    QFETCH(bool, dark);
    QFETCH(int, group);
    QFETCH(int, role);
    QFETCH(QColor, colour);
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // The other theme first, so that nothing is left over from an earlier row.
    dark ? SetStylesheet::light(*app) : SetStylesheet::dark(*app);
    dark ? SetStylesheet::dark(*app) : SetStylesheet::light(*app);
    QCOMPARE(QApplication::palette().color(QPalette::ColorGroup(group), QPalette::ColorRole(role)),
             colour);
}

void ThemeTest::styleSheet_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

void ThemeTest::styleSheet() {
    QFETCH(bool, dark);
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    dark ? SetStylesheet::dark(*app) : SetStylesheet::light(*app);
    QFile sheet(QStringLiteral(":/modern-stylesheet"));
    QVERIFY(sheet.open(QIODevice::ReadOnly | QIODevice::Text));
    QCOMPARE(app->styleSheet(), QString::fromUtf8(sheet.readAll()));
    // The sheet speaks in palette roles, so one text suits both themes.
    QVERIFY(app->styleSheet().contains(QStringLiteral("palette(midlight)")));
}

void ThemeTest::uncheckedMenuItemsShowTheirBox_data() {
    styleSheet_data();
}

// An unchecked checkable item's box stands out from the menu's background: somewhere in the
// item's check column a pixel differs clearly in lightness from the background beside the text.
void ThemeTest::uncheckedMenuItemsShowTheirBox() {
    QFETCH(bool, dark);
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    dark ? SetStylesheet::dark(*app) : SetStylesheet::light(*app);

    QMenu menu;
    QAction* unchecked = menu.addAction(QStringLiteral("Show Grid"));
    unchecked->setCheckable(true);
    QAction* checked = menu.addAction(QStringLiteral("Autoscale"));
    checked->setCheckable(true);
    checked->setChecked(true);
    QAction* disabled = menu.addAction(QStringLiteral("Disabled Item"));
    disabled->setCheckable(true);
    disabled->setEnabled(false);
    menu.adjustSize();
    const QImage image = menu.grab().toImage();

    const QRect item = menu.actionGeometry(unchecked);
    const int background = image.pixelColor(item.right() - 2, item.center().y()).lightness();
    int strongest = 0;
    for (int x = item.left(); x < item.left() + 20; ++x)
        for (int y = item.top(); y <= item.bottom(); ++y)
            strongest =
                std::max(strongest, std::abs(image.pixelColor(x, y).lightness() - background));
    QVERIFY2(strongest >= 40, qPrintable(QStringLiteral("the box differs from the background by "
                                                        "%1 in lightness at most")
                                             .arg(strongest)));
}

// Fusion draws disabled menu text twice, the first time one pixel down and right in the
// palette's Light colour: on the dark theme that shadow is no lighter than the text itself.
void ThemeTest::disabledTextIsNotEtchedBrightOnTheDarkTheme() {
    const QPalette palette = SetStylesheet::darkPalette();
    QVERIFY(palette.color(QPalette::Disabled, QPalette::Light).lightness() <=
            palette.color(QPalette::Disabled, QPalette::Text).lightness());
}

QTEST_MAIN(ThemeTest)
#include "ThemeTest.moc"
