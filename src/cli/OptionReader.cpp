/*
 * Wraps QCommandLineParser for one command. Options are declared first, parse() runs the parser
 * and rewrites its error text, and the getters then read values, check their form and range, and
 * throw a UsageError built by error(). Every message has the shape "subject: problem (see PROGRAM
 * COMMAND --help)", so getters are meant to run only after parse() has succeeded. Numbers in range
 * messages come from limitText().
 */
#include "OptionReader.h"

#include "Console.h"
#include "UsageError.h"
#include "numeric/NumberText.h"

#include <QCommandLineOption>

#include <cmath>
#include <limits>

namespace {

QString optionText(const QString& name) {
    return QStringLiteral("--") + name;
}

// Numbers in messages: whole values without ".0" ("1", "10000"), others as written ("0.05").
QString limitText(double value) {
    // Whole values under 1e15 are printed through qint64, so 10000.0 gives "10000"; the bound
    // keeps the cast within qint64's range. Fractions such as 0.05 go to NumberText.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return NumberText::format(value);
}

} // namespace

OptionReader::OptionReader(const QString& command)
    : command_(command) {
    // With this mode "-count" is read as "--count", not as the single letters c, o, u, n, t.
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Options may follow positional arguments, as in "FILE --count 3".
    parser_.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser_.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                         QStringLiteral("show help")));
}

void OptionReader::addFlag(const QString& name, const QString& description) {
    parser_.addOption(QCommandLineOption(name, description));
}

void OptionReader::addOption(const QString& name, const QString& valueName,
                             const QString& description) {
    parser_.addOption(QCommandLineOption(name, description, valueName));
}

UsageError OptionReader::error(const QString& subject, const QString& problem) const {
    const QString program = QStringLiteral("quorix-spectroscopy-cli");
    // With an empty command, the message points at the program's own help.
    const QString help = command_.isEmpty()
                             ? program + QStringLiteral(" --help")
                             : program + QLatin1Char(' ') + command_ + QStringLiteral(" --help");
    return UsageError(QStringLiteral("%1: %2 (see %3)").arg(subject, problem, help));
}

void OptionReader::parse(const QStringList& arguments) {
    // The parser skips its first argument, the program's name.
    QStringList all{QStringLiteral("quorix-spectroscopy-cli")};
    all << arguments;
    if (parser_.parse(all))
        return;
    // "Unknown option 'x'." / "Missing value after '--count'.": name the option as typed.
    QString message = parser_.errorText();
    if (message.endsWith(QLatin1Char('.')))
        message.chop(1);
    // The option's name sits between the first and last quote. For "Unknown option 'x'." the dot
    // is chopped, and the one-letter subject x gets a single dash to become -x, with the problem
    // "unknown option"; a longer name such as count gets two dashes.
    const int open = message.indexOf(QLatin1Char('\''));
    const int close = message.lastIndexOf(QLatin1Char('\''));
    if (open >= 0 && close > open) {
        QString subject = message.mid(open + 1, close - open - 1);
        if (!subject.startsWith(QLatin1Char('-')))
            subject.prepend(subject.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"));
        const QString problem =
            message.startsWith(QStringLiteral("Unknown option"))  ? QStringLiteral("unknown option")
            : message.startsWith(QStringLiteral("Missing value")) ? QStringLiteral("missing value")
                                                                  : message;
        throw error(subject, problem);
    }
    // Text without a quoted name is passed on whole, as a problem of the command itself.
    throw error(command_.isEmpty() ? QStringLiteral("quorix-spectroscopy-cli") : command_, message);
}

bool OptionReader::parseShowingHelp(const QStringList& arguments, QString (*help)()) {
    parse(arguments);
    if (!helpRequested())
        return false;
    Console::printText(help());
    return true;
}

bool OptionReader::helpRequested() const {
    return parser_.isSet(QStringLiteral("help"));
}

bool OptionReader::isSet(const QString& name) const {
    return parser_.isSet(name);
}

std::optional<QString> OptionReader::text(const QString& name) const {
    if (!parser_.isSet(name))
        return std::nullopt;
    return parser_.value(name);
}

QStringList OptionReader::texts(const QString& name) const {
    return parser_.values(name);
}

QString OptionReader::requiredText(const QString& name) const {
    if (!parser_.isSet(name))
        throw error(optionText(name), QStringLiteral("is required"));
    return parser_.value(name);
}

std::optional<int> OptionReader::readInteger(const QString& text) {
    bool ok = false;
    // The text is read as 64 bits first, so that a value past int's range, such as 3000000000, is
    // refused rather than wrapped; trimmed() lets " 3 " through.
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<double> OptionReader::readDecimal(const QString& text) {
    const std::optional<double> value = NumberText::parseDouble(text);
    // Non-finite results are refused, so every decimal getter gets a finite number.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

std::optional<int> OptionReader::integer(const QString& name, int minimum, int maximum) const {
    const std::optional<QString> given = text(name);
    if (!given)
        return std::nullopt;
    // A maximum of INT_MAX means no upper bound and, with a minimum of 1, gives "a whole number of
    // 1 or more"; otherwise both ends are named.
    const QString range =
        maximum == std::numeric_limits<int>::max()
            ? QStringLiteral("a whole number of %1 or more").arg(minimum)
            : QStringLiteral("a whole number from %1 to %2").arg(minimum).arg(maximum);
    const std::optional<int> value = readInteger(*given);
    // Text that is not a number and a number out of range get the same message. With minimum 1, a
    // value of 0 gives "'0' is not a whole number of 1 or more".
    if (!value || *value < minimum || *value > maximum)
        throw error(optionText(name), QStringLiteral("'%1' is not %2").arg(*given, range));
    return value;
}

std::optional<double> OptionReader::decimal(const QString& name, double minimum,
                                            double maximum) const {
    const std::optional<QString> given = text(name);
    if (!given)
        return std::nullopt;
    QString range;
    // The infinite bounds choose the wording: when both are infinite only a finite number is asked
    // for, and an infinite maximum gives "or more".
    if (std::isinf(minimum) && std::isinf(maximum))
        range = QStringLiteral("a finite number");
    else if (std::isinf(maximum))
        range = QStringLiteral("a number of %1 or more").arg(limitText(minimum));
    else
        range =
            QStringLiteral("a number from %1 to %2").arg(limitText(minimum), limitText(maximum));
    const std::optional<double> value = readDecimal(*given);
    if (!value || *value < minimum || *value > maximum)
        throw error(optionText(name), QStringLiteral("'%1' is not %2").arg(*given, range));
    return value;
}

std::optional<QString> OptionReader::choice(const QString& name, const QStringList& choices) const {
    const std::optional<QString> given = text(name);
    if (!given)
        return std::nullopt;
    // The first case-insensitive match wins and is returned as listed, so "CSV" given against the
    // choices {"csv"} returns "csv".
    for (const QString& candidate : choices)
        if (candidate.compare(*given, Qt::CaseInsensitive) == 0)
            return candidate;
    QStringList quoted;
    for (const QString& candidate : choices)
        quoted << QLatin1Char('"') + candidate + QLatin1Char('"');
    throw error(
        optionText(name),
        QStringLiteral("'%1' is not one of %2").arg(*given, quoted.join(QStringLiteral(", "))));
}

QStringList OptionReader::positionalArguments() const {
    return parser_.positionalArguments();
}

QString OptionReader::onePositional(const QString& subject, const QString& missing) const {
    const QStringList arguments = positionalArguments();
    if (arguments.isEmpty())
        throw error(subject, missing);
    // Only the second argument is named as unexpected; any later extras are not mentioned.
    if (arguments.size() > 1)
        throw error(arguments.at(1), QStringLiteral("unexpected argument"));
    return arguments.first();
}

void OptionReader::noPositional() const {
    if (!positionalArguments().isEmpty())
        throw error(positionalArguments().first(), QStringLiteral("unexpected argument"));
}
