#pragma once

#include <QPoint>
#include <QSize>

class MainWindow;
class MainWindowPresenter;

// The user's last choices kept between runs in the settings store, group "Last Used": the main
// window's size, position and maximised state, the theme, the update preference, the tool-bar
// values and the last folders. They are read while the main window is built, applied when it is
// first shown and written when its close is accepted; nothing else of the group is written in
// between (the exports' folder, ExportFolder, is written as each export succeeds).
// The store is the application's own (its organisation and application names, the platform's
// native format). The main presenter forwards its operations of the same names here.
class WindowConfig {
public:
    WindowConfig(MainWindowPresenter& presenter, MainWindow* main_window);

    // Sets the remembered folders, autosave (on only with its folder), "Check for updates on
    // startup", the window's theme flag and the delay, accumulation and averaging boxes (without
    // committing them). The integration time is not read back: the device's own value is shown
    // once it is connected.
    void readWindowConfig();
    // Shows the window maximised, or at its stored position and size; a stored place that is on
    // no screen gives way to the primary screen's centre (WindowPlacement).
    void showWindow();
    // Writes the group: the folders that are set, then the window state and the tool-bar values.
    void saveWindowConfig();
    // The point that centres the window's size hint on the desktop's available area.
    QPoint centreWindow() const;

    // The theme a start shows, from its splash screen on: the one the user last ran with;
    // before any, the desktop's own preference.
    static bool darkThemeAtStart();

    // The top-left point that centres a window of `size_hint` in an area of `available` size,
    // each coordinate truncated towards zero.
    static QPoint centreOf(const QSize& size_hint, const QSize& available);

private:
    MainWindowPresenter& presenter;
    MainWindow* const main_window;
};
