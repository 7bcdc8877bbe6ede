#pragma once

#include "data/Rgb.h"
#include "numeric/SeriesBand.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;

// Adds or edits one band of the time series: its name, what it is (a window's mean or
// integral, a tracked peak, or the ratio of two earlier bands), its centre and half width, and
// for a peak which of its three values the chart draws.
class SeriesBandDialog : public QDialog {
    Q_OBJECT

public:
    // `earlier` names the bands before this one (the ratio's choices).
    SeriesBandDialog(const QStringList& earlier, QWidget* parent = nullptr);

    void setBand(const SeriesBand& band, int drawn);
    SeriesBand band() const;
    // For a peak: 0 centre, 1 height, 2 FWHM.
    int drawn() const;

    QLineEdit* name_edit = nullptr;
    QComboBox* kind_combo = nullptr;
    QDoubleSpinBox* centre_spinbox = nullptr;
    QDoubleSpinBox* half_width_spinbox = nullptr;
    QComboBox* drawn_combo = nullptr;
    QComboBox* numerator_combo = nullptr;
    QComboBox* denominator_combo = nullptr;

    // The kinds as the combo box lists them.
    enum Kind { Mean, Integral, Peak, Ratio };

private:
    void kindChanged();
};
