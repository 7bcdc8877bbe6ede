/*
 * Keeps a title and message and shows them through the static information box; the object's own
 * dialog stays hidden.
 */
#include "widgets/NotifyUser.h"

NotifyUser::NotifyUser(QWidget* parent, const QString& title, const QString& message_text)
    : QMessageBox(parent)
    , window_title(title)
    , message(message_text) {}

QMessageBox::StandardButton NotifyUser::show() {
    return QMessageBox::information(parentWidget(), window_title, message, QMessageBox::Ok);
}
