#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class ToolBoxViewForm;
}

class MainWindow;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTableView;
class QTextEdit;
class QVBoxLayout;
class Spectrometer;
class ToolBoxPresenter;
class WorkspaceView;

// The "Properties" panel below the spectra list. Its "Spectrum" tab shows the current spectrum's
// name (editable), timestamp, device, colour (through a colour dialog), comment (editable) and
// measurement configuration; its "Data" tab a read-only table of the spectrum's values, whose
// selected cells copy to the clipboard as comma-separated text (Ctrl+C or the context menu).
// Every user action goes to the presenter.
class ToolBoxView : public QWidget {
    Q_OBJECT

public:
    ToolBoxView(MainWindow* main_window, WorkspaceView* workspace_view, QWidget* parent = nullptr);
    ~ToolBoxView() override;

    bool eventFilter(QObject* source, QEvent* event) override;
    // The selected table cells as comma-separated text on the clipboard; nothing when no cell is
    // selected.
    void copySelection();
    // The selected table cells as comma-separated text: the smallest block of rows and columns
    // that holds them, unselected cells empty, every row ended by CR LF.
    QString selectionText() const;

    // Forwarded to the presenter.
    void changeSpectrumColour();
    void updateSpectrumComment();
    void updateSpectrumName();
    void createTableModel();
    void initMeasurementProps();

    MainWindow* const main_window;
    Spectrometer* const spectrometer;
    WorkspaceView* const workspace_view;
    ToolBoxPresenter* toolbox_presenter = nullptr;
    // The last context menu.
    QPointer<QMenu> menu;

    // Created by the presenter.
    QLabel* itime_label = nullptr;
    QLabel* acc_label = nullptr;
    QLabel* avg_label = nullptr;
    QLabel* delay_label = nullptr;
    QLabel* trigger_label = nullptr;
    QLabel* measurement_label = nullptr;

    // From the form.
    QLabel* properties_view;
    QTabWidget* toolbox_tab_widget;
    QWidget* spectrum_tab;
    QWidget* data_tab;
    QGroupBox* spectrum_properties;
    QFormLayout* spectrum_properties_layout;
    QLineEdit* spectrum_name_edit;
    QLabel* timestamp_label_info;
    QLabel* device_used_label_info;
    QWidget* colour_widget;
    QPushButton* colour_button;
    QTextEdit* comments_edit;
    QScrollArea* measurement_properties_contents;
    QVBoxLayout* measurement_properties_layout;
    QTableView* data_table_view;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Gives the measurement properties the height their wrapped lines need.
    void fitMeasurementProperties();

    std::unique_ptr<Ui::ToolBoxViewForm> ui;
};
