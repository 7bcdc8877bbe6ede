/*
 * Builds the dark and light palettes and installs one of them application-wide, together with the
 * menu-indicator proxy style and the style sheet from the compiled-in resource. buildPalette first
 * sets each listed colour for every colour group, then overrides the listed roles for the Disabled
 * group only. A role missing from the second list therefore keeps its all-groups colour when
 * disabled. dark and light differ only in which palette they set before applyBaseTheme.
 */
#include "SetStylesheet.h"

#include "MenuIndicatorStyle.h"

#include <QApplication>
#include <QFile>
#include <QPalette>

namespace SetStylesheet {

namespace {

// One palette role and the colour it gets; the lists below are brace-initialised from these pairs.
struct RoleColour {
    QPalette::ColorRole role;
    QColor colour;
};

QPalette buildPalette(std::initializer_list<RoleColour> all,
                      std::initializer_list<RoleColour> disabled) {
    QPalette palette;
    for (const auto& entry : all)
        palette.setColor(entry.role, entry.colour);
    // This runs after the loop above because setColor(role, colour) without a group writes all
    // groups, which would overwrite a Disabled entry set earlier.
    for (const auto& entry : disabled)
        palette.setColor(QPalette::Disabled, entry.role, entry.colour);
    return palette;
}

} // namespace

// Mid (150,150,150) is the colour MenuIndicatorStyle outlines menu check boxes in, well apart from
// the Base (42,42,42) behind them.
QPalette darkPalette() {
    return buildPalette(
        {
            {QPalette::Window, QColor(53, 53, 53)},
            {QPalette::WindowText, QColor(200, 200, 200)},
            {QPalette::Base, QColor(42, 42, 42)},
            {QPalette::AlternateBase, QColor(37, 37, 37)},
            {QPalette::ToolTipBase, QColor(53, 53, 53)},
            {QPalette::ToolTipText, QColor(200, 200, 200)},
            {QPalette::PlaceholderText, QColor(150, 150, 150)},
            {QPalette::Text, QColor(200, 200, 200)},
            {QPalette::Button, QColor(53, 53, 53)},
            {QPalette::ButtonText, QColor(200, 200, 200)},
            {QPalette::BrightText, QColor(220, 220, 220)},
            {QPalette::Light, QColor(200, 200, 200)},
            {QPalette::Midlight, QColor(170, 170, 170)},
            {QPalette::Dark, QColor(35, 35, 35)},
            {QPalette::Mid, QColor(150, 150, 150)},
            {QPalette::Shadow, QColor(20, 20, 20)},
            {QPalette::Highlight, QColor(42, 130, 218)},
            {QPalette::HighlightedText, QColor(200, 200, 200)},
            {QPalette::Link, QColor(56, 252, 196)},
        },
        {
            {QPalette::WindowText, QColor(127, 127, 127)},
            {QPalette::Text, QColor(127, 127, 127)},
            {QPalette::ButtonText, QColor(127, 127, 127)},
            {QPalette::Highlight, QColor(80, 80, 80)},
            {QPalette::HighlightedText, QColor(127, 127, 127)},
            // Fusion etches disabled menu text with Light: a dim shade, not a bright shadow.
            {QPalette::Light, QColor(80, 80, 80)},
        });
}

// The disabled list has no Light entry, so disabled Light stays (210,210,210), as in every other
// group.
QPalette lightPalette() {
    return buildPalette(
        {
            {QPalette::Window, QColor(237, 239, 246)},
            {QPalette::WindowText, QColor(0, 0, 0)},
            {QPalette::Base, QColor(230, 232, 240)},
            {QPalette::AlternateBase, QColor(231, 233, 241)},
            {QPalette::ToolTipBase, QColor(240, 240, 240)},
            {QPalette::ToolTipText, QColor(0, 0, 0)},
            {QPalette::PlaceholderText, QColor(100, 100, 100)},
            {QPalette::Text, QColor(0, 0, 0)},
            {QPalette::Button, QColor(220, 222, 230)},
            {QPalette::ButtonText, QColor(0, 0, 0)},
            {QPalette::BrightText, QColor(220, 220, 220)},
            {QPalette::Light, QColor(210, 210, 210)},
            {QPalette::Midlight, QColor(200, 200, 200)},
            {QPalette::Dark, QColor(180, 182, 185)},
            {QPalette::Mid, QColor(190, 190, 190)},
            {QPalette::Shadow, QColor(20, 20, 20)},
            {QPalette::Highlight, QColor(57, 73, 156)},
            {QPalette::HighlightedText, QColor(220, 220, 220)},
            {QPalette::Link, QColor(0, 162, 232)},
        },
        {
            {QPalette::WindowText, QColor(115, 115, 115)},
            {QPalette::Text, QColor(115, 115, 115)},
            {QPalette::ButtonText, QColor(115, 115, 115)},
            {QPalette::Highlight, QColor(190, 190, 190)},
            {QPalette::HighlightedText, QColor(115, 115, 115)},
        });
}

void applyBaseTheme(QApplication& app) {
    // QApplication takes ownership of the style passed here; a new one is made on each theme
    // switch.
    app.setStyle(new MenuIndicatorStyle);
    QFile sheet(QStringLiteral(":/modern-stylesheet"));
    // If the resource cannot be opened, the previous style sheet stays in place and no error is
    // reported.
    if (sheet.open(QIODevice::ReadOnly | QIODevice::Text))
        app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

void dark(QApplication& app) {
    QApplication::setPalette(darkPalette());
    applyBaseTheme(app);
}

void light(QApplication& app) {
    QApplication::setPalette(lightPalette());
    applyBaseTheme(app);
}

} // namespace SetStylesheet
