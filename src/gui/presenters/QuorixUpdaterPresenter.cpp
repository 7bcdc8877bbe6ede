/*
 * Fills the updater window with the outcome of a version check and opens the download page. It
 * also links the window's checkbox to the main window's start-up check action. It writes to the
 * view's widgets directly and refits the texts after each change.
 */
#include "presenters/QuorixUpdaterPresenter.h"

#include "app/Defaults.h"
#include "shell/MainWindow.h"
#include "views/QuorixUpdaterView.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

QuorixUpdaterPresenter::QuorixUpdaterPresenter(QuorixUpdaterView* view, MainWindow* window)
    : QObject(view)
    , updater_view(view)
    , main_window(window) {}

void QuorixUpdaterPresenter::softwareFound(const QString& version) {
    updater_view->software_found_label()->setText(QStringLiteral("Quorix Spectroscopy ") + version +
                                                  QStringLiteral(" found."));
    updater_view->download_button()->setVisible(true);
    // The checkbox appears only when the view reports a start-up check.
    updater_view->dont_show_again_checkbox()->setVisible(updater_view->isStartupCheck());
    updater_view->fitTexts();
}

void QuorixUpdaterPresenter::softwareNotFound() {
    updater_view->software_found_label()->setText(QStringLiteral("Software up to date."));
    updater_view->download_button()->setVisible(false);
    updater_view->dont_show_again_checkbox()->setVisible(false);
    updater_view->fitTexts();
}

void QuorixUpdaterPresenter::goToDownloadPage() {
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(WebAddresses::DOWNLOAD_PAGE)));
    updater_view->close();
}

void QuorixUpdaterPresenter::dontShowAgainToggled(bool checked) {
    // The box and the action have opposite meanings: ticking the box unchecks the action. Without
    // a main window nothing changes.
    if (main_window)
        main_window->update_on_startup_action->setChecked(!checked);
}
