/*
 * Reads, applies and writes the "Last Used" settings group. Each function opens its own QSettings
 * with the application's default store and enters the group, so the functions can be called in any
 * order. Flags are stored as 1 or 0 through asFlag and read back through StoredValue::flag.
 * Folders, numbers and the theme go to the main presenter and the main window's actions and boxes.
 * showWindow places the window with WindowPlacement over every screen's available area, and
 * saveWindowConfig syncs the store at once and logs when it cannot be written.
 */
#include "presenters/WindowConfig.h"

#include "app/DesktopTheme.h"
#include "app/StoredValue.h"
#include "app/WindowPlacement.h"
#include "presenters/MainWindowPresenter.h"
#include "shell/MainWindow.h"
#include "widgets/BoundedDoubleSpinBox.h"
#include "widgets/DoubleSpinBox.h"

#include <QAction>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QVariant>

#include <cmath>
#include <optional>

namespace {

// The group and its keys, as they appear in the store.
const QString LAST_USED = QStringLiteral("Last Used");
// These texts are the keys in the store: renaming one loses the value that users already have
// stored under it.
const QString AUTOSAVE_DIR = QStringLiteral("Autosave Dir");
const QString AUTOSAVE = QStringLiteral("Autosave");
const QString SAVE_DIR = QStringLiteral("Save Dir");
const QString LOAD_DIR = QStringLiteral("Load Dir");
const QString MAXIMISED = QStringLiteral("Maximised");
const QString POSITION = QStringLiteral("Position");
const QString DARK_THEME = QStringLiteral("Dark Theme");
const QString GEOMETRY = QStringLiteral("Geometry");
const QString CHECK_FOR_UPDATE = QStringLiteral("Check for update");
const QString INTEGRATION = QStringLiteral("integration");
const QString DELAY = QStringLiteral("delay");
const QString ACCUMULATION = QStringLiteral("accumulation");
const QString AVERAGING = QStringLiteral("averaging");

int asFlag(bool value) {
    return value ? 1 : 0;
}

} // namespace

WindowConfig::WindowConfig(MainWindowPresenter& main_presenter, MainWindow* window)
    : presenter(main_presenter)
    , main_window(window) {}

// A stored choice wins even when it is false; only when no key is stored does the desktop's
// preference decide. The function is static and opens its own store, so it works before any window
// exists.
bool WindowConfig::darkThemeAtStart() {
    QSettings settings;
    settings.beginGroup(LAST_USED);
    return settings.contains(DARK_THEME) ? StoredValue::flag(settings, DARK_THEME, false)
                                         : DesktopTheme::isDark();
}

void WindowConfig::readWindowConfig() {
    QSettings settings;
    settings.beginGroup(LAST_USED);

    presenter.autosave_dir = StoredValue::folder(settings, AUTOSAVE_DIR);
    presenter.save_dir = StoredValue::folder(settings, SAVE_DIR);
    presenter.load_dir = StoredValue::folder(settings, LOAD_DIR);
    // Autosave comes back on only with a folder to write into. The action is checked before its
    // handler is connected: nothing is asked or said.
    presenter.autosave = presenter.autosave_dir && StoredValue::flag(settings, AUTOSAVE, false);
    main_window->toggle_autosave_action->setChecked(presenter.autosave);

    main_window->update_on_startup_action->setChecked(
        StoredValue::flag(settings, CHECK_FOR_UPDATE, false));
    // The same rule as the splash screen's is used, so the window opens in the theme the splash
    // screen showed.
    main_window->is_dark_theme = darkThemeAtStart();

    // Setting a box shows the value; only the end of an edit or the start of a run commits it.
    main_window->delay_edit->setValue(StoredValue::real(settings, DELAY).value_or(0.0));
    // With nothing stored, the delay starts at 0 and accumulation and averaging at 1.
    main_window->acc_spin->setValue(StoredValue::integer(settings, ACCUMULATION).value_or(1));
    main_window->avg_spin->setValue(StoredValue::integer(settings, AVERAGING).value_or(1));
}

void WindowConfig::showWindow() {
    QSettings settings;
    settings.beginGroup(LAST_USED);

    // Maximised is the default, so a first start with an empty store opens maximised and skips the
    // rest.
    if (StoredValue::flag(settings, MAXIMISED, true)) {
        main_window->showMaximized();
        return;
    }

    const QVariant position = settings.value(POSITION);
    // A missing position, or a value that is not a point, falls back to the centred position.
    const QPoint stored_position =
        position.userType() == QMetaType::QPoint ? position.toPoint() : centreWindow();
    // Only a stored rectangle of some size counts; anything else keeps the current size.
    const QVariant geometry = settings.value(GEOMETRY);
    // QRect::isValid needs a positive width and height, so an empty or inverted stored rectangle
    // is ignored.
    const bool usable = geometry.userType() == QMetaType::QRect && geometry.toRect().isValid();
    const QSize stored_size = usable ? geometry.toRect().size() : main_window->geometry().size();

    // A place off every screen is not used as it is: the window would open out of reach.
    QVector<QRect> screens;
    // The primary screen is listed first and skipped in the loop, so it appears exactly once, at
    // the head of the list.
    if (QScreen* primary = QGuiApplication::primaryScreen())
        screens << primary->availableGeometry();
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            screens << screen->availableGeometry();
    const QRect placed = WindowPlacement::onScreen(stored_position, stored_size, screens);
    // A message is logged only when the placement had to move the stored point.
    if (placed.topLeft() != stored_position)
        qCInfo(lcMainWindowPresenter).noquote()
            << QStringLiteral("The stored window position (%1, %2) is on no screen: the window "
                              "opens at (%3, %4)")
                   .arg(stored_position.x())
                   .arg(stored_position.y())
                   .arg(placed.x())
                   .arg(placed.y());
    main_window->move(placed.topLeft());
    main_window->resize(placed.size());
    main_window->show();
}

void WindowConfig::saveWindowConfig() {
    QSettings settings;
    settings.beginGroup(LAST_USED);

    // A folder that is not set is not written, so whatever the store held under that key stays.
    if (presenter.autosave_dir)
        settings.setValue(AUTOSAVE_DIR, *presenter.autosave_dir);
    if (presenter.save_dir)
        settings.setValue(SAVE_DIR, *presenter.save_dir);
    if (presenter.load_dir)
        settings.setValue(LOAD_DIR, *presenter.load_dir);

    settings.setValue(AUTOSAVE, asFlag(presenter.autosave));
    settings.setValue(MAXIMISED, asFlag(main_window->isMaximized()));
    settings.setValue(POSITION, main_window->pos());
    // A theme flag that was never set is written as 0, the light theme.
    settings.setValue(DARK_THEME, asFlag(main_window->is_dark_theme.value_or(false)));
    settings.setValue(GEOMETRY, main_window->geometry());
    settings.setValue(CHECK_FOR_UPDATE, asFlag(main_window->update_on_startup_action->isChecked()));
    settings.setValue(INTEGRATION, main_window->itime_spinbox->value());
    settings.setValue(DELAY, main_window->delay_edit->value());
    settings.setValue(ACCUMULATION, main_window->acc_spin->value());
    settings.setValue(AVERAGING, main_window->avg_spin->value());
    settings.endGroup();

    // Syncing here writes the file now, so status() reports a failed write at once instead of the
    // failure being lost when the settings object is destroyed.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qCWarning(lcMainWindowPresenter).noquote()
            << QStringLiteral("Could not write the settings to %1").arg(settings.fileName());
}

QPoint WindowConfig::centreWindow() const {
    QScreen* screen = main_window->screen();
    // A window not yet on any screen is measured against the primary screen. With no screen at
    // all, the available area is 0 by 0 and the result is negative.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize(0, 0);
    return centreOf(main_window->sizeHint(), available);
}

// For example, a hint of 800 by 600 in 1920 by 1040 gives (560, 220). Odd sizes are truncated
// towards zero: a width of 1921 gives 560.5, which becomes 560, and -400.5 becomes -400.
QPoint WindowConfig::centreOf(const QSize& size_hint, const QSize& available) {
    const double x = available.width() / 2.0 - size_hint.width() / 2.0;
    const double y = available.height() / 2.0 - size_hint.height() / 2.0;
    return QPoint(static_cast<int>(x), static_cast<int>(y));
}
