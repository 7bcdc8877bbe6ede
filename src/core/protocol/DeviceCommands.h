#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

// The spectrometer's text protocol: the command encoder every caller uses, the check that only
// known quantities are queried, the parser that reads a command back, and the vocabulary tables.
namespace DeviceCommands {

inline constexpr char OPENING = '<';
inline constexpr char CLOSING = '>';

// The quantities that may be queried (a query is the name followed by "?").
const QStringList& QUERY_COMMANDS();
// The commands that take a value or act.
const QStringList& SET_COMMANDS();
// The settings a device display may list.
const QStringList& DISPLAY_COMMANDS();
// Trigger modes, in the order the measurement settings list them ("Internal" is the default).
const QStringList& MODES();
// Measurement types, in the order the measurement settings list them; stored in spectrum files.
const QStringList& MEASUREMENTS();

// A command typed by the user, with "<" in front and ">" at the end where either is missing
// ("itime?" -> "<itime?>"); nothing else is changed.
QString wrapCommand(const QString& text);

// A command's value: none, a whole number, a floating-point number or a text.
class CommandValue {
public:
    CommandValue() = default;
    CommandValue(int v)
        : value_(static_cast<long long>(v)) {}
    CommandValue(long long v)
        : value_(v) {}
    CommandValue(double v)
        : value_(v) {}
    CommandValue(const QString& v)
        : value_(v) {}
    CommandValue(const char* v)
        : value_(QString::fromUtf8(v)) {}

    bool hasValue() const { return !std::holds_alternative<std::monostate>(value_); }
    // The value's text as the device reads it (lower case; doubles in shortest round-trip form).
    QString text() const;

private:
    std::variant<std::monostate, long long, double, QString> value_;
};

// Builds the bytes of a command: "<name?>", "<name:value>", "<name>" or the stop byte "x".
// No value when the name is a query of an unknown quantity.
std::optional<QByteArray> command(const QString& name, const CommandValue& value = {});

// True when the name may be sent: not a query, or a query of a known quantity or of "corr".
bool validateName(const QString& name);

// What getNameValue read from a command's text.
struct ParsedCommand {
    QString name;  // the name; a query's name keeps its "?"; the stop command is "x"
    QString value; // the value of a set command, empty otherwise
    bool hasValue = false;
};

// Reads a command's text back into name and value; no value when the text matches no form.
std::optional<ParsedCommand> getNameValue(const QString& text);

} // namespace DeviceCommands
