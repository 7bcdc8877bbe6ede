#pragma once

#include "UsageError.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <optional>

// Reads the options of one command and turns every problem into a UsageError whose one-line
// message names the option at fault and points at the command's help.
//
// Options are declared with their value name (or none for a flag); "--help" is always known.
// Values are read with the typed getters, which check the form and the range.
class OptionReader {
public:
    // `command` names the command in messages ("acquire"); empty for the program itself.
    explicit OptionReader(const QString& command);

    // A flag (no value).
    void addFlag(const QString& name, const QString& description);
    // An option with a value, named `valueName` in the help ("MS").
    void addOption(const QString& name, const QString& valueName, const QString& description);

    // Parses the command's arguments (without the program and command names). Throws UsageError
    // for an unknown option or a missing value.
    void parse(const QStringList& arguments);
    // The common start of a command: parses its arguments as parse() does, and when "--help" is
    // among them prints the text `help` returns on standard output and returns true (the command
    // then has nothing more to do).
    bool parseShowingHelp(const QStringList& arguments, QString (*help)());

    bool helpRequested() const;
    bool isSet(const QString& name) const;

    // The option's value (the last one when given more than once); no value when not given.
    std::optional<QString> text(const QString& name) const;
    // Every value of a repeatable option, in order.
    QStringList texts(const QString& name) const;
    // The option's value; throws UsageError when it is missing.
    QString requiredText(const QString& name) const;

    // A whole number within [minimum, maximum]; no value when not given.
    std::optional<int> integer(const QString& name, int minimum, int maximum) const;
    // A finite decimal number within [minimum, maximum]; no value when not given.
    std::optional<double> decimal(const QString& name, double minimum, double maximum) const;
    // One of `choices`, matched without regard to letter case; the choice as listed.
    std::optional<QString> choice(const QString& name, const QStringList& choices) const;

    QStringList positionalArguments() const;
    // The one argument that is not an option, named `subject` in the message when it is missing
    // (`missing` says what is missing); a second one is a usage error.
    QString onePositional(const QString& subject, const QString& missing) const;
    // Refuses any argument that is not an option.
    void noPositional() const;

    // The reader of a whole number ("12", " 3 "); no value for anything else.
    static std::optional<int> readInteger(const QString& text);
    // The reader of a finite decimal number ("2.5", "1e-3"); no value for anything else.
    static std::optional<double> readDecimal(const QString& text);

    // A UsageError about `subject` (an option such as "--count", or an argument such as "FILE").
    UsageError error(const QString& subject, const QString& problem) const;

private:
    QString command_;
    QCommandLineParser parser_;
};
