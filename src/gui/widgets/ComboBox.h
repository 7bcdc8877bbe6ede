#pragma once

#include <QComboBox>

// A combo box that announces its popup: popupAboutToBeShown is emitted before the list opens, so
// a receiver can refill the list just before the user sees it.
class ComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit ComboBox(QWidget* parent = nullptr);

    void showPopup() override;

signals:
    void popupAboutToBeShown();
};
