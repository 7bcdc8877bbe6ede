#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <optional>

#include <QMessageBox>
class SplashProgress;

// The application's single top-level window.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(SplashProgress* init_progressbar, QWidget* parent = nullptr);

    // Finishes the window and shows it.
    void initUI();

    // Shows an error reported by a background task, without blocking; a later error replaces the
    // box shown before.
    void showErrorDialog(const QString& error_type, const QString& error_value,
                         const std::optional<QStringList>& full_traceback = std::nullopt);

    QMessageBox* errorBox() const { return error_box_; }

private:
    SplashProgress* init_progressbar;
    QPointer<QMessageBox> error_box_;
};
