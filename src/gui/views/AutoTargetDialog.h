#pragma once

#include <QDialog>

class QSpinBox;

// The target of the automatic integration time: the share of full scale at which the highest
// count of a frame should sit, 10 to 95 %.
class AutoTargetDialog : public QDialog {
    Q_OBJECT

public:
    // `percent`: the target shown at first.
    explicit AutoTargetDialog(int percent, QWidget* parent = nullptr);

    int percent() const;

    QSpinBox* target_spinbox = nullptr;
};
