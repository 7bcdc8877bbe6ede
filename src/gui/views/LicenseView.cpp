/*
 * Builds the licence window: a read-only text box filled from the program's resources above a
 * Close button, which a stretch pushes to the right.
 */
#include "views/LicenseView.h"

#include "app/AppIdentity.h"

#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

LicenseView::LicenseView(QWidget* parent)
    : QWidget(parent, Qt::Window) {
    // The window is destroyed once closed, so each opening needs a new instance and a kept pointer
    // must not be used after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Quorix ") + AppIdentity::applicationName() +
                   QStringLiteral(" License"));
    setWindowIcon(QIcon(QStringLiteral(":/quorix-icon")));
    resize(550, 600);

    text_box_ = new QPlainTextEdit(this);
    text_box_->setReadOnly(true);
    // One line per paragraph: the box wraps them to its width.
    text_box_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // licenseText throws when the resource is absent, so the constructor throws too and no window
    // appears.
    text_box_->setPlainText(licenseText());
    close_button_ = new QPushButton(QStringLiteral("Close"), this);
    connect(close_button_, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close_button_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_box_);
    layout->addLayout(buttons);
}

QString LicenseView::licenseText() {
    // The ":/" prefix reads from the Qt resource system, not from the disk.
    QFile file(QStringLiteral(":/license-text"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("The licence text is missing from the program's resources");
    return QString::fromUtf8(file.readAll());
}
