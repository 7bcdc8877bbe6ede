#pragma once

#include "views/ConnectionWindowView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <functional>

// Drives the modal windows that open while it lives. Every message box is answered with OK and
// what it said is kept. Every connection dialog that shows is handed once to the handler, then
// closed unless it closed itself meanwhile (a completed connection closes it).
//
// Two timers poll QApplication::activeModalWidget(): the handler may click Connect, which runs
// the connection inside the dialog's timer slot and may open a message box in its own event
// loop; the box timer answers that box.
class ConnectionDialogDriver : public QObject {
public:
    using Handler = std::function<void(ConnectionWindowView*)>;

    explicit ConnectionDialogDriver(Handler handler = {})
        : handler_(std::move(handler)) {
        connect(&boxTimer_, &QTimer::timeout, this, &ConnectionDialogDriver::answerBox);
        connect(&dialogTimer_, &QTimer::timeout, this, &ConnectionDialogDriver::driveDialog);
        boxTimer_.start(10);
        dialogTimer_.start(10);
    }

    QStringList titles;             // of the message boxes answered, in order
    QStringList texts;              // their texts
    QList<QMessageBox::Icon> icons; // their icons
    int dialogs = 0;                // connection dialogs handled
    bool closedItself = false;      // whether the last dialog closed during its handler

private:
    void answerBox() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        titles << box->windowTitle();
        texts << box->text();
        icons << box->icon();
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
    }

    void driveDialog() {
        auto* dialog = qobject_cast<ConnectionWindowView*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog->property("driven").toBool())
            return;
        dialog->setProperty("driven", true);
        ++dialogs;
        if (handler_)
            handler_(dialog);
        closedItself = !dialog->isVisible();
        if (!closedItself)
            dialog->close();
    }

    Handler handler_;
    QTimer boxTimer_;
    QTimer dialogTimer_;
};
