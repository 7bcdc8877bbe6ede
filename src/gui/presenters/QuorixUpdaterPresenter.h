#pragma once

#include <QObject>
#include <QString>

class MainWindow;
class QuorixUpdaterView;

// Fills the update window with the result of a check, opens the download page and keeps the
// "Check for updates on startup" choice made in the window.
class QuorixUpdaterPresenter : public QObject {
    Q_OBJECT

public:
    QuorixUpdaterPresenter(QuorixUpdaterView* updater_view, MainWindow* main_window);

    QuorixUpdaterView* const updater_view;
    MainWindow* const main_window;

    // A later version exists: names it and shows the download button; the "Don't show on
    // startup" box only when the window comes from the check at start-up.
    void softwareFound(const QString& version);
    void softwareNotFound();
    // Opens the download page in the web browser and closes the window.
    void goToDownloadPage();
    // Ticking "Don't show on startup" switches the check at start-up off; clearing it, on.
    void dontShowAgainToggled(bool checked);
};
