#pragma once

#include <QMessageBox>

class QAbstractButton;

// The question asked when quitting would lose something: a modal warning box titled "Quit" over
// the parent, with the buttons added in order and Cancel last, Cancel being the default and the
// Escape answer.
class QuitQuestion {
public:
    QuitQuestion(QWidget* parent, const QString& text);

    QAbstractButton* add(const QString& text, QMessageBox::ButtonRole role);
    // Opens the box and returns the button that closed it (Cancel for Escape).
    QAbstractButton* ask();

private:
    QMessageBox box_;
};
