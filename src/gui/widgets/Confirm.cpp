/*
 * Builds the title and text of a Yes/No question from an action name, then asks it through the
 * static QMessageBox::question.
 */
#include "widgets/Confirm.h"

Confirm::Confirm(QWidget* parent, const QString& action_text, bool simple_form,
                 const QString& message_text)
    : QMessageBox(parent)
    , action(action_text)
    , simple(simple_form)
    , message(message_text) {}

QString Confirm::questionTitle() const {
    if (!simple)
        return action;
    // First letter upper case, all others lower case.
    const QString lower = action.toLower();
    // For an empty action, left(1) and mid(1) are empty, so the title is just "?".
    return lower.left(1).toUpper() + lower.mid(1) + QLatin1Char('?');
}

QString Confirm::questionText() const {
    if (!simple)
        return message;
    // The whole action is lower-cased, so "Restart Session" appears as "restart session".
    return QStringLiteral("Are you sure you want to %1?").arg(action.toLower());
}

QMessageBox::StandardButton Confirm::show() {
    // No is the default button, so pressing Return without moving focus answers No.
    return QMessageBox::question(parentWidget(), questionTitle(), questionText(),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
}
