#pragma once

#include <QStyledItemDelegate>

// The editor of a calibration point's pixel: a whole-number spin box from 1 to 3695.
class IntDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int MINIMUM = 1;
    static constexpr int MAXIMUM = 3695;

    explicit IntDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};
