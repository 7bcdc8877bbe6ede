#include "MainWindow.h"

#include "app/AppIdentity.h"
#include "app/StackTrace.h"
#include "widgets/SplashProgress.h"

#include <QIcon>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QStatusBar>
#include <QSvgWidget>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcMainWindow, "gui.MainWindow", QtInfoMsg)

MainWindow::MainWindow(SplashProgress* progressbar, QWidget* parent)
    : QMainWindow(parent)
    , init_progressbar(progressbar) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(AppIdentity::windowTitle());
    setWindowIcon(QIcon(QStringLiteral(":/quorix-icon")));
    resize(954, 596);

    // Until the measurement views are in place the window shows the logo and the device status.
    auto* logo = new QSvgWidget(QStringLiteral(":/quorix-logo"));
    logo->setFixedSize(logo->sizeHint());
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->addStretch();
    layout->addWidget(logo, 0, Qt::AlignCenter);
    layout->addStretch();
    setCentralWidget(central);
    statusBar()->showMessage(QStringLiteral("Status: No device connected"));
}

void MainWindow::initUI() {
    show();
}

void MainWindow::showErrorDialog(const QString& error_type, const QString& error_value,
                                 const std::optional<QStringList>& full_traceback) {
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
