#include "MainWindow.h"

#include "app/AppIdentity.h"
#include "app/StackTrace.h"
#include "widgets/SplashProgress.h"

#include <QIcon>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>

Q_LOGGING_CATEGORY(lcMainWindow, "gui.MainWindow", QtInfoMsg)

MainWindow::MainWindow(SplashProgress* progressbar, QWidget* parent)
    : QMainWindow(parent)
    , init_progressbar(progressbar)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(AppIdentity::windowTitle());
    setWindowIcon(QIcon(QStringLiteral(":/quorix-icon")));
    resize(954, 596);
}

void MainWindow::initUI() { show(); }

void MainWindow::showErrorDialog(const QString& error_type, const QString& error_value,
                                 const std::optional<QStringList>& full_traceback)
{
    if (error_box_) {
        error_box_->close();
        error_box_->deleteLater();
    }
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(tr("An Error Has Occurred"));
    box->setWindowIcon(QIcon(QStringLiteral(":/quorix-icon")));
    box->setIcon(QMessageBox::Critical);
    box->setText(QStringLiteral("%1: %2").arg(error_type, error_value));
    if (full_traceback) {
        const QString text =
            StackTrace::format(error_type, error_value, *full_traceback).join(QString());
        qCCritical(lcMainWindow).noquote() << text;
        box->setDetailedText(text);
    } else {
        qCCritical(lcMainWindow).noquote() << QStringLiteral("%1: %2").arg(error_type, error_value);
    }
    box->setModal(false);
    box->show();
    error_box_ = box;
}
