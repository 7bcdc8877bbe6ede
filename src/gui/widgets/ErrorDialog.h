#pragma once

#include <QMessageBox>
#include <QStringList>

// The dialog that reports an unexpected error: where it was logged, and its trace in the details.
class ErrorDialog : public QMessageBox {
    Q_OBJECT

public:
    ErrorDialog(const QString& software, const QStringList& error, const QString& log_path,
                QWidget* parent = nullptr);
};
