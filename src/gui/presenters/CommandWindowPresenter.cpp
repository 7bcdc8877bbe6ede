/*
 * Presenter for the command console. A typed command is wrapped by DeviceCommands and echoed to
 * the view. It is then sent through the spectrometer's command exchange once streaming has
 * stopped, and the answer, or a line saying the device could not be reached, is appended to the
 * view.
 */
#include "CommandWindowPresenter.h"

#include "device/Spectrometer.h"
#include "protocol/DeviceCommands.h"
#include "views/CommandWindowView.h"

CommandWindowPresenter::CommandWindowPresenter(CommandWindowView* window, Spectrometer* device,
                                               QObject* parent)
    : QObject(parent)
    , command_window(window)
    , spectrometer(device) {}

QString CommandWindowPresenter::wrapCommand(const QString& cmd) {
    return DeviceCommands::wrapCommand(cmd);
}

void CommandWindowPresenter::sendUserCommand(const QString& cmd) {
    if (cmd.isEmpty())
        return;
    const QString text = wrapCommand(cmd);
    outputResult(QStringLiteral("> ") + text);
    // Streaming is stopped before every exchange, so the command and its answer use the device
    // with no acquisition running.
    spectrometer->stopDataStream();
    // The bytes sent are the UTF-8 form of the wrapped text, exactly as echoed above.
    const CommandExchange::Answer answer = spectrometer->exchangeCommand(text.toUtf8());
    outputResult(describeAnswer(answer));
}

// shown() yields no value only when the exchange itself failed, and that case gets the fixed text
// below.
QString CommandWindowPresenter::describeAnswer(const CommandExchange::Answer& answer) {
    // No answer at all means the exchange failed (no device, port failure).
    return answer.shown().value_or(QStringLiteral("No answer: the device could not be reached."));
}

void CommandWindowPresenter::outputResult(const QString& output) {
    command_window->appendOutput(output);
}

void CommandWindowPresenter::onClose() {}
