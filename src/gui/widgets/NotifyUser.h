#pragma once

#include <QMessageBox>

// A notice to the user with one OK button. The object itself is never shown as a widget: show()
// opens the standard modal information box, parented to the given parent, and returns the button
// that closed it.
class NotifyUser : public QMessageBox {
    Q_OBJECT

public:
    NotifyUser(QWidget* parent, const QString& title, const QString& message_text);

    // Shows the notice and returns QMessageBox::Ok.
    QMessageBox::StandardButton show();

private:
    const QString window_title;
    const QString message;
};
