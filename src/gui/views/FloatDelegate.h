#pragma once

#include <QStyledItemDelegate>

// The editor of a calibration point's wavelength: a decimal spin box from 0 to 1500 nm with two
// decimals.
class FloatDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr double MINIMUM = 0.0;
    static constexpr double MAXIMUM = 1500.0;
    static constexpr int DECIMALS = 2;

    explicit FloatDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};
