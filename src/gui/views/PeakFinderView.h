#pragma once

#include <QList>
#include <QWidget>

#include <memory>

class MainWindow;
class PeakFinderPresenter;
class QLineEdit;
class QPushButton;

namespace Ui {
class PeakFinderParameters;
}

// The peak finder window: the four conditions of the peak search (height, threshold, prominence,
// width) as texts the user edits. Its presenter applies them to the spectrum plot and keeps them
// in the settings store. A separate, non-modal window that stays above the others; it belongs to
// the main window and goes with it.
class PeakFinderView : public QWidget {
    Q_OBJECT

public:
    // Builds the window, fills the edits with the plot's current conditions and shows it.
    explicit PeakFinderView(MainWindow* main_window);
    ~PeakFinderView() override;

    // Window flags, the validator, the connections, then the current values; shows the window.
    void initUI();
    void makeConnections();
    // Each edit shows its condition's current value.
    void populateWithValues();
    // Each edit shows its condition's default; nothing is applied until editing ends or Close.
    void resetValues();
    // Applies the four texts to the plot and stores them.
    void updatePeakProperties();
    // The Close button: applies the four texts, whatever the validator says of them, then closes
    // the window. The title bar's close button closes without applying.
    bool close();

    PeakFinderPresenter* presenter() const { return presenter_; }

    QLineEdit* height_edit;
    QLineEdit* threshold_edit;
    QLineEdit* prominence_edit;
    QLineEdit* width_edit;
    QPushButton* okay_button;
    QPushButton* reset_button;
    // height, threshold, prominence, width.
    QList<QLineEdit*> edits;

private:
    // Shrinks the heading's font until the heading fits the window's fixed width.
    void fitHeading();

    std::unique_ptr<Ui::PeakFinderParameters> ui;
    MainWindow* const main_window;
    PeakFinderPresenter* presenter_;
};
