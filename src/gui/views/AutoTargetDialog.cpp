/*
 * Asks for the automatic integration target as a whole percent in a spin box bounded by
 * AutoExposure's MIN_TARGET and MAX_TARGET fractions. OK and Cancel map to accept and reject, and
 * the caller reads percent() once the dialog has been accepted.
 */
#include "views/AutoTargetDialog.h"

#include "device/AutoExposure.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

AutoTargetDialog::AutoTargetDialog(int percent, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("auto_target_dialog"));
    setWindowTitle(QStringLiteral("Auto Integration Target"));

    auto* explanation = new QLabel(
        QStringLiteral("Auto Integration Time sets the integration time so that the highest "
                       "count of a frame sits at this share of full scale (65535 counts)."),
        this);
    explanation->setWordWrap(true);

    target_spinbox = new QSpinBox(this);
    target_spinbox->setObjectName(QStringLiteral("target_spinbox"));
    // The bounds are fractions scaled to percent and rounded; a fraction of 0.95, for example,
    // gives 95.
    target_spinbox->setRange(static_cast<int>(std::lround(100 * AutoExposure::MIN_TARGET)),
                             static_cast<int>(std::lround(100 * AutoExposure::MAX_TARGET)));
    target_spinbox->setSuffix(QStringLiteral(" %"));
    // The value is set after the range, so a starting percent outside the bounds is clamped to the
    // nearer limit.
    target_spinbox->setValue(percent);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Highest count at:"), target_spinbox);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(explanation);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(340);
}

// Always lies within the spin box's range, whatever percent the dialog was opened with.
int AutoTargetDialog::percent() const {
    return target_spinbox->value();
}
