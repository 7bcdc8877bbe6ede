#pragma once

#include <QWidget>

#include <memory>

class MainWindow;
class QCheckBox;
class QLabel;
class QPushButton;
class QuorixUpdaterPresenter;

namespace Ui {
class QuorixUpdaterView;
}

// The small window that tells the result of an update check and offers the download page. It
// is application-modal, stays on top, has a fixed size and shows itself when it is created; it is
// deleted when it closes.
class QuorixUpdaterView : public QWidget {
    Q_OBJECT

public:
    // `startup`: the window comes from the check at start-up, and offers to switch that off.
    explicit QuorixUpdaterView(MainWindow* main_window, bool startup = false);
    ~QuorixUpdaterView() override;

    void softwareFound(const QString& version);
    void softwareNotFound();

    // Makes each text smaller where needed to fit its fixed place in the window.
    void fitTexts();

    bool isStartupCheck() const { return startup_; }
    QLabel* logo() const;
    QLabel* software_found_label() const;
    QPushButton* download_button() const;
    QCheckBox* dont_show_again_checkbox() const;
    QuorixUpdaterPresenter* presenter() const { return presenter_; }

private:
    std::unique_ptr<Ui::QuorixUpdaterView> ui;
    const bool startup_;
    QuorixUpdaterPresenter* presenter_;
};
