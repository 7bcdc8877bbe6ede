#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

// Answers every modal message box that opens while it lives with one button and keeps what each
// box said; any other modal dialog is closed.
class ModalAnswerer : public QObject {
public:
    explicit ModalAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok)
        : answer_(answer) {
        connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::poll);
        timer_.start(10);
    }

    QStringList titles;
    QStringList texts;
    // The button each box had as its default.
    QList<QMessageBox::StandardButton> defaults;

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible())
                dialog->reject();
            return;
        }
        if (!box->isVisible())
            return;
        titles << box->windowTitle();
        texts << box->text();
        defaults << (box->defaultButton() ? box->standardButton(box->defaultButton())
                                          : QMessageBox::NoButton);
        if (QAbstractButton* button = box->button(answer_))
            button->click();
        else
            box->reject();
    }

    QMessageBox::StandardButton answer_;
    QTimer timer_;
};
