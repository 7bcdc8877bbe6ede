#pragma once

#include <QLineEdit>

// A line for a file name: the characters \ / : * ? " < > | cannot be entered, and the tool tip
// says so.
class SaveLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit SaveLineEdit(QWidget* parent = nullptr);

    // The characters a file name may not contain.
    static QString forbiddenCharacters();
};
