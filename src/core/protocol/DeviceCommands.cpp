/*
 * Holds the device's command vocabulary and converts commands between text and bytes. command
 * checks a name with validateName, lowers it and frames it with OPENING and CLOSING, adding an
 * optional ":value" rendered by CommandValue::text. getNameValue reads such a framed text back
 * into a name and a value. The name lists are built once, on the first call, and handed out by
 * reference.
 */
#include "DeviceCommands.h"

#include "numeric/NumberText.h"

#include <QLoggingCategory>
#include <QRegularExpression>

// Messages of this category below info level stay off unless logging rules enable them.
Q_LOGGING_CATEGORY(lcDeviceCommands, "util.DeviceCommands", QtInfoMsg)

namespace DeviceCommands {

const QStringList& QUERY_COMMANDS() {
    static const QStringList list{
        QStringLiteral("itime"),    QStringLiteral("preflush"), QStringLiteral("poly0"),
        QStringLiteral("poly1"),    QStringLiteral("poly2"),    QStringLiteral("poly3"),
        QStringLiteral("poly4"),    QStringLiteral("poly5"),    QStringLiteral("wavs"),
        QStringLiteral("gain"),     QStringLiteral("offset"),   QStringLiteral("debounce"),
        QStringLiteral("d1out"),    QStringLiteral("d2out"),    QStringLiteral("startpixel"),
        QStringLiteral("endpixel"), QStringLiteral("device"),   QStringLiteral("serialno")};
    return list;
}

const QStringList& SET_COMMANDS() {
    static const QStringList list{
        QStringLiteral("read"),     QStringLiteral("itime"),      QStringLiteral("preflush"),
        QStringLiteral("ext"),      QStringLiteral("roll"),       QStringLiteral("poly0"),
        QStringLiteral("poly1"),    QStringLiteral("poly2"),      QStringLiteral("poly3"),
        QStringLiteral("poly4"),    QStringLiteral("poly5"),      QStringLiteral("resetwavcal"),
        QStringLiteral("gain"),     QStringLiteral("offset"),     QStringLiteral("debounce"),
        QStringLiteral("d1out"),    QStringLiteral("d2out"),      QStringLiteral("startpixel"),
        QStringLiteral("endpixel"), QStringLiteral("resetscale"), QStringLiteral("led")};
    return list;
}

const QStringList& DISPLAY_COMMANDS() {
    static const QStringList list{QStringLiteral("itime"), QStringLiteral("preflush"),
                                  QStringLiteral("poly0"), QStringLiteral("poly1"),
                                  QStringLiteral("poly2"), QStringLiteral("poly3"),
                                  QStringLiteral("poly4"), QStringLiteral("poly5")};
    return list;
}

const QStringList& MODES() {
    static const QStringList list{QStringLiteral("External"), QStringLiteral("Internal"),
                                  QStringLiteral("Rolling")};
    return list;
}

const QStringList& MEASUREMENTS() {
    static const QStringList list{
        QStringLiteral("Intensity"), QStringLiteral("Intensity (Background Corrected)"),
        QStringLiteral("Intensity (Sensitivity Corrected)"),
        QStringLiteral("Transmission/Reflection"), QStringLiteral("Absorption")};
    return list;
}

QString CommandValue::text() const {
    // Real numbers are formatted by NumberText and, like strings, lower-cased, so any letters in
    // the formatted number come out in lower case; a value holding none of the three types gives
    // an empty text.
    if (const auto* whole = std::get_if<long long>(&value_))
        return QString::number(*whole);
    if (const auto* real = std::get_if<double>(&value_))
        return NumberText::format(*real).toLower();
    if (const auto* str = std::get_if<QString>(&value_))
        return str->toLower();
    return {};
}

QString wrapCommand(const QString& text) {
    // Adds each frame character only where it is missing, so wrapping an already wrapped text
    // returns it unchanged, and an empty text becomes just the two frame characters.
    QString wrapped = text;
    if (!wrapped.startsWith(QLatin1Char(OPENING)))
        wrapped.prepend(QLatin1Char(OPENING));
    if (!wrapped.endsWith(QLatin1Char(CLOSING)))
        wrapped.append(QLatin1Char(CLOSING));
    return wrapped;
}

bool validateName(const QString& name) {
    if (!name.endsWith(QLatin1Char('?')))
        return true;
    const QString quantity = name.left(name.size() - 1);
    // The lookup runs on the name as given, before command lowers it: "ITIME?" fails while
    // "itime?" passes; any name containing "corr", such as "corr@5?", passes.
    if (QUERY_COMMANDS().contains(quantity) || name.contains(QStringLiteral("corr")))
        return true;
    qCCritical(lcDeviceCommands).noquote() << QStringLiteral("Cannot query %1").arg(name);
    return false;
}

std::optional<QByteArray> command(const QString& name, const CommandValue& value) {
    if (!validateName(name)) {
        qCCritical(lcDeviceCommands).noquote() << QStringLiteral("Validation Error");
        return std::nullopt;
    }
    const QString lowered = name.toLower();
    // The name "x", in either case, is sent bare, with no frame characters and no value.
    if (lowered == QStringLiteral("x"))
        return QByteArray("x");

    QString text = QLatin1Char(OPENING) + lowered;
    // A name "Gain" with the whole-number value 2 gives OPENING, "gain:2", CLOSING, as UTF-8
    // bytes.
    if (value.hasValue())
        text += QLatin1Char(':') + value.text();
    text += QLatin1Char(CLOSING);
    return text.toUtf8();
}

std::optional<ParsedCommand> getNameValue(const QString& text) {
    static const QRegularExpression setForm(QStringLiteral(R"(<(\w+):([+\-\w.]*)>)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression queryForm(QStringLiteral(R"(<(\w+\?)>)"),
                                              QRegularExpression::UseUnicodePropertiesOption);

    // The set form is tried first and need not span the whole text: the first "<name:value>"
    // inside it is taken. Its value may be empty, so "<gain:>" gives the name "gain" and an empty
    // value.
    const auto set = setForm.match(text);
    if (set.hasMatch())
        return ParsedCommand{set.captured(1), set.captured(2), true};
    const auto query = queryForm.match(text);
    if (query.hasMatch())
        return ParsedCommand{query.captured(1), QString(), false};
    // Only the exact text "x" is taken; upper case or surrounding blanks are not.
    if (text == QStringLiteral("x"))
        return ParsedCommand{QStringLiteral("x"), QString(), false};
    return std::nullopt;
}

} // namespace DeviceCommands
