#pragma once

#include <QDialog>
#include <QString>
#include <QVector>

class QDialogButtonBox;
class QLabel;
class QTreeWidget;

// Restore Previous's choice of the calibration to go back to: the calibrations a device has had,
// newest first, one row each (when, what it came from, its RMS, its points, its coefficients).
// Enter, a double click or "Write Back" takes the selected row; Esc or Cancel takes none.
class CalibrationHistoryDialog : public QDialog {
    Q_OBJECT

public:
    // One row as it is shown.
    struct Row {
        QString date;
        QString source; // the lamp, "points by hand", "Restore Previous", ...
        QString rms;
        QString points;
        QString coefficients;
        QString tool_tip; // on the whole row; empty for none
    };

    // `intro` says what choosing does; `selected` is the row chosen when Enter is pressed at once.
    CalibrationHistoryDialog(const QString& intro, const QVector<Row>& rows, int selected,
                             QWidget* parent = nullptr);

    // The row chosen: the selected one (-1 when there is none).
    int chosenRow() const;

    QLabel* intro_label = nullptr;
    QTreeWidget* history_list = nullptr;
    QDialogButtonBox* buttons = nullptr;

    enum Column { DATE_COLUMN, SOURCE_COLUMN, RMS_COLUMN, POINTS_COLUMN, COEFFICIENTS_COLUMN };
};
