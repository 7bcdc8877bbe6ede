#pragma once

#include "device/CommandExchange.h"

#include <QObject>
#include <QString>

class CommandWindowView;
class Spectrometer;

// Sends what the user types in the command console to the device and shows the answers.
class CommandWindowPresenter : public QObject {
    Q_OBJECT

public:
    CommandWindowPresenter(CommandWindowView* command_window, Spectrometer* spectrometer,
                           QObject* parent = nullptr);

    // Wraps the text in "<" and ">" where missing (nothing else is changed), shows it as sent
    // ("> <text>"), stops a running acquisition, sends it and shows the answer. Empty text is
    // ignored.
    void sendUserCommand(const QString& cmd);
    void outputResult(const QString& output);
    void onClose();

    // The text as it goes to the device.
    static QString wrapCommand(const QString& cmd);

private:
    // The output line for an answer: the line itself, "binary answer, N bytes", or the line
    // saying the device could not be reached.
    static QString describeAnswer(const CommandExchange::Answer& answer);

    CommandWindowView* command_window;
    Spectrometer* spectrometer;
};
