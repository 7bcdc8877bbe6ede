#pragma once

#include <QMessageBox>

// A Yes/No question about an action, with No as the default answer. The object itself is never
// shown as a widget: show() opens the standard modal question box, parented to the given parent,
// and returns the button that closed it.
//
// Simple form: title "Restart session?" and text "Are you sure you want to restart session?" for
// the action "Restart Session". Full form: the action is the title and the message the text.
class Confirm : public QMessageBox {
    Q_OBJECT

public:
    Confirm(QWidget* parent, const QString& action_text, bool simple_form = true,
            const QString& message_text = {});

    // Asks the question and returns QMessageBox::Yes or QMessageBox::No.
    QMessageBox::StandardButton show();

    QString questionTitle() const;
    QString questionText() const;

private:
    const QString action;
    const bool simple;
    const QString message;
};
