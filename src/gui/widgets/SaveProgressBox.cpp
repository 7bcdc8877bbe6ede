/*
 * A progress dialog titled "Saving Data", with a window icon taken from the application's
 * resources.
 */
#include "widgets/SaveProgressBox.h"

#include <QIcon>

SaveProgressBox::SaveProgressBox(QWidget* parent)
    : QProgressDialog(parent) {
    setWindowTitle(QStringLiteral("Saving Data"));
    setWindowIcon(QIcon(QStringLiteral(":/quorix-icon")));
}
