#pragma once

#include <QDialog>
#include <memory>

class CommandWindowPresenter;
class Spectrometer;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace Ui {
class CommandWindow;
}

// The command console: a modal dialog in which the user types protocol commands and reads the
// device's answers.
class CommandWindowView : public QDialog {
    Q_OBJECT

public:
    CommandWindowView(QWidget* main_window, Spectrometer* device_model);
    ~CommandWindowView() override;

    // Appends one answer to the output box as a new paragraph.
    void appendOutput(const QString& text);

    QLineEdit* command_text_edit() const;
    QPushButton* send_button() const;
    QPlainTextEdit* output_text_edit() const;
    CommandWindowPresenter* presenter() const { return presenter_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void sendCommand();

    std::unique_ptr<Ui::CommandWindow> ui;
    CommandWindowPresenter* presenter_;
};
