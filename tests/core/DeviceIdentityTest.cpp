/*
 * Tests DeviceIdentity: nameFrom() and serialFrom() turning a raw answer into a device name and a
 * serial number, and read() building an identity from the answers to two queries. read() takes a
 * callback that maps the sent command bytes to an optional answer. The tests feed that callback
 * from a map, so a missing key plays the part of a query that got no answer.
 */
#include "device/DeviceIdentity.h"

#include <QMap>

#include <gtest/gtest.h>

#include <optional>

namespace {

// nullptr in name or serial means the matching function must return no value for that answer.
struct AnswerCase {
    const char* answer;
    const char* name;   // nullptr: none
    const char* serial; // nullptr: none
};

// The answers a device gives, as the port delivers them (line ends, blanks, refusals).
const AnswerCase ANSWERS[] = {
    {"<Quorix Spectrometer>\n", "Quorix Spectrometer", nullptr},
    {"  <Quorix Spectrometer>\r\n", "Quorix Spectrometer", nullptr},
    {"<serialno:EMU-0001>\n", "serialno:EMU-0001", "EMU-0001"},
    {"<SERIALNO: QX 4711 >\r\n", "SERIALNO: QX 4711 ", "QX 4711"},
    {"<serialno:>\n", "serialno:", nullptr},
    {"No response", nullptr, nullptr},
    {"Unknown command: <serialno?>\n", nullptr, nullptr},
    {"<>\n", nullptr, nullptr},
    {"", nullptr, nullptr},
};

// From the table: leading blanks and "\r\n" are stripped. "<SERIALNO: QX 4711 >" keeps its
// trailing space in the name but yields the trimmed serial "QX 4711". "<serialno:>" gives a name
// yet no serial, and "<>" or text without brackets gives neither.
TEST(DeviceIdentity, ReadsTheNameAndTheSerialNumberOfAnAnswer) {
    for (const AnswerCase& c : ANSWERS) {
        SCOPED_TRACE(c.answer);
        const QString answer = QString::fromLatin1(c.answer);
        const std::optional<QString> name = DeviceIdentity::nameFrom(answer);
        const std::optional<QString> serial = DeviceIdentity::serialFrom(answer);
        EXPECT_EQ(name.has_value(), c.name != nullptr);
        // Presence is already compared above, so the text is checked only when both sides hold a
        // value.
        if (name && c.name) {
            EXPECT_EQ(*name, QString::fromLatin1(c.name));
        }
        EXPECT_EQ(serial.has_value(), c.serial != nullptr);
        if (serial && c.serial) {
            EXPECT_EQ(*serial, QString::fromLatin1(c.serial));
        }
    }
}

// A device asked both questions; each may go unanswered.
TEST(DeviceIdentity, IsTheNameAndTheSerialNumberTheDeviceGives) {
    // Answers are keyed by the exact command bytes. An identity of nullopt means read() must
    // return none, and text is compared only when an identity is expected.
    const struct {
        const char* label;
        QMap<QByteArray, QString> answers; // missing: no answer came
        std::optional<DeviceIdentity> identity;
        const char* text;
    } cases[] = {
        {"both answered",
         {{"<device?>", "<Quorix Spectrometer>\n"}, {"<serialno?>", "<serialno:EMU-0002>\n"}},
         DeviceIdentity(QStringLiteral("Quorix Spectrometer"), QStringLiteral("EMU-0002")),
         "Quorix Spectrometer, serial EMU-0002"},
        {"no serial number: the name alone",
         {{"<device?>", "<Quorix Spectrometer>\n"}, {"<serialno?>", "No response"}},
         DeviceIdentity(QStringLiteral("Quorix Spectrometer"), QString()),
         "Quorix Spectrometer (no serial number)"},
        {"serial number refused",
         {{"<device?>", "<Quorix Spectrometer>\n"},
          {"<serialno?>", "Unknown command: <serialno?>\n"}},
         DeviceIdentity(QStringLiteral("Quorix Spectrometer"), QString()),
         "Quorix Spectrometer (no serial number)"},
        {"no name: no identity", {{"<serialno?>", "<serialno:EMU-0002>\n"}}, std::nullopt, ""},
        {"no name but \"No response\"", {{"<device?>", "No response"}}, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<DeviceIdentity> identity =
            DeviceIdentity::read([&c](const QByteArray& command) -> std::optional<QString> {
                if (!c.answers.contains(command))
                    return std::nullopt;
                return c.answers.value(command);
            });
        EXPECT_EQ(identity.has_value(), c.identity.has_value());
        if (identity && c.identity) {
            EXPECT_EQ(*identity, *c.identity);
            EXPECT_EQ(identity->text(), QString::fromLatin1(c.text));
        }
    }
}

} // namespace
