#pragma once

#include <QLineEdit>

// A read-only line, for showing an error or a result the user may copy.
class ErrorLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit ErrorLineEdit(QWidget* parent = nullptr);
};
