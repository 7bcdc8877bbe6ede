/*
 * Builds a critical message box that names the software and the log path and shows the error lines
 * as details.
 */
#include "ErrorDialog.h"

#include <QIcon>

ErrorDialog::ErrorDialog(const QString& software, const QStringList& error, const QString& log_path,
                         QWidget* parent)
    : QMessageBox(parent) {
    setWindowTitle(QStringLiteral("%1 Error").arg(software));
    setWindowIcon(QIcon(QStringLiteral(":/quorix-icon")));
    setIcon(QMessageBox::Critical);
    setStandardButtons(QMessageBox::Ok);
    // Plain text, so markup in a name or path is shown as written.
    setTextFormat(Qt::PlainText);
    setText(QStringLiteral("%1 has encountered an unexpected error.\nIt has been logged in %2")
                .arg(software, log_path));
    // The lines are joined with nothing between them, so each must carry its own newline to appear
    // on its own line.
    setDetailedText(error.join(QString()));
}
