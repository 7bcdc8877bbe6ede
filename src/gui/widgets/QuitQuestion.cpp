/*
 * Callers add their buttons. ask() then adds Cancel last, makes it the default and Escape button,
 * and runs the box modally.
 */
#include "widgets/QuitQuestion.h"

#include <QAbstractButton>
#include <QPushButton>

QuitQuestion::QuitQuestion(QWidget* parent, const QString& text)
    : box_(QMessageBox::Warning, QStringLiteral("Quit"), text, QMessageBox::NoButton, parent) {}

QAbstractButton* QuitQuestion::add(const QString& text, QMessageBox::ButtonRole role) {
    return box_.addButton(text, role);
}

QAbstractButton* QuitQuestion::ask() {
    QPushButton* cancel = box_.addButton(QMessageBox::Cancel);
    box_.setDefaultButton(cancel);
    box_.setEscapeButton(cancel);
    box_.exec();
    // A close with no clicked button is answered as Cancel.
    return box_.clickedButton() ? box_.clickedButton() : cancel;
}
