#pragma once

#include <QProgressDialog>

// The progress dialog shown while data are saved.
class SaveProgressBox : public QProgressDialog {
    Q_OBJECT

public:
    explicit SaveProgressBox(QWidget* parent = nullptr);
};
