/*
 * Sets up the command console from its designer form, creates its presenter as a Qt child, and
 * passes the typed line to that presenter on Enter or on Send. Answers come back through
 * appendOutput, and closing the dialog tells the presenter before the base close handling runs.
 */
#include "CommandWindowView.h"

#include "presenters/CommandWindowPresenter.h"
#include "ui_command_window.h"

#include <QCloseEvent>
#include <QIcon>

CommandWindowView::CommandWindowView(QWidget* main_window, Spectrometer* device_model)
    : QDialog(main_window)
    , ui(std::make_unique<Ui::CommandWindow>()) {
    ui->setupUi(this);
    // Parented to the dialog, the presenter is deleted with it; only the raw pointer is kept.
    presenter_ = new CommandWindowPresenter(this, device_model, this);
    setWindowIcon(QIcon(QStringLiteral(":/quorix-icon")));
    setModal(true);
    connect(ui->command_text_edit, &QLineEdit::returnPressed, this,
            &CommandWindowView::sendCommand);
    connect(ui->send_button, &QPushButton::clicked, this, &CommandWindowView::sendCommand);
}

// Out of line so that the unique_ptr deletes a complete Ui::CommandWindow.
CommandWindowView::~CommandWindowView() = default;

void CommandWindowView::sendCommand() {
    // The input is emptied for the next command; the output shows what was sent.
    const QString typed = ui->command_text_edit->text();
    ui->command_text_edit->clear();
    presenter_->sendUserCommand(typed);
}

void CommandWindowView::appendOutput(const QString& text) {
    ui->output_text_edit->appendPlainText(text);
}

QLineEdit* CommandWindowView::command_text_edit() const {
    return ui->command_text_edit;
}
QPushButton* CommandWindowView::send_button() const {
    return ui->send_button;
}
QPlainTextEdit* CommandWindowView::output_text_edit() const {
    return ui->output_text_edit;
}

void CommandWindowView::closeEvent(QCloseEvent* event) {
    presenter_->onClose();
    QDialog::closeEvent(event);
}
