#pragma once

#include "numeric/LampLibrary.h"

#include <QDialog>
#include <QVector>

class QDialogButtonBox;
class QLabel;
class WhitePlot;

// What a calibration would do before it is written: the spectrum drawn over the wavelengths the
// new coefficients give, with the lamp's lines marked (solid: lines of the table's points,
// dashed: the lamp's other lines) so that each line can be seen to sit on its peak. Asking, it
// offers "Write to Device" and Cancel; otherwise Close.
class CalibrationPreviewDialog : public QDialog {
    Q_OBJECT

public:
    CalibrationPreviewDialog(const QVector<double>& wavelengths, const QVector<double>& values,
                             const QVector<LampLine>& lamp_lines,
                             const QVector<double>& point_wavelengths, const QString& summary,
                             bool asking, QWidget* parent = nullptr);

    WhitePlot* plot = nullptr;
    QLabel* summary_label = nullptr;
    QDialogButtonBox* buttons = nullptr;
};
