#include "serial/SysfsPortLister.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A fake sysfs tree laid out as Linux lays out its serial terminals: class/tty entries linking
// into devices/, each with a "device" link to the hardware and "subsystem" links naming buses.
class FakeSysfs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root_.isValid()); }

    QString path(const QString& relative) const { return root_.filePath(relative); }

    void makeDir(const QString& relative) { ASSERT_TRUE(QDir().mkpath(path(relative))); }

    void writeFile(const QString& relative, const QByteArray& text) {
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text + '\n');
    }

    void link(const QString& target, const QString& relative) {
        ASSERT_TRUE(QFile::link(path(target), path(relative))) << relative.toStdString();
    }

    // A device directory on `subsystem`.
    void device(const QString& relative, const QString& subsystem) {
        makeDir(relative);
        makeDir(QStringLiteral("bus/") + subsystem);
        link(QStringLiteral("bus/") + subsystem, relative + QStringLiteral("/subsystem"));
    }

    // A USB device with its first interface.
    void usbDevice(const QString& relative, const QByteArray& product,
                   const QByteArray& manufacturer, const QByteArray& interfaceText = {}) {
        device(relative, QStringLiteral("usb"));
        writeFile(relative + QStringLiteral("/idVendor"), "1234");
        writeFile(relative + QStringLiteral("/idProduct"), "abcd");
        if (!product.isEmpty())
            writeFile(relative + QStringLiteral("/product"), product);
        if (!manufacturer.isEmpty())
            writeFile(relative + QStringLiteral("/manufacturer"), manufacturer);
        const QString interface = relative + QStringLiteral("/") + QFileInfo(relative).fileName() +
                                  QStringLiteral(":1.0");
        device(interface, QStringLiteral("usb"));
        writeFile(interface + QStringLiteral("/bInterfaceNumber"), "00");
        if (!interfaceText.isEmpty())
            writeFile(interface + QStringLiteral("/interface"), interfaceText);
    }

    // A terminal `name` under the device directory `parent` (empty: a virtual terminal).
    void terminal(const QString& name, const QString& parent) {
        const QString dir = (parent.isEmpty() ? QStringLiteral("devices/virtual") : parent) +
                            QStringLiteral("/tty/") + name;
        device(dir, QStringLiteral("tty"));
        if (!parent.isEmpty())
            link(parent, dir + QStringLiteral("/device"));
        makeDir(QStringLiteral("class/tty"));
        link(dir, QStringLiteral("class/tty/") + name);
    }

    QTemporaryDir root_;
};

TEST_F(FakeSysfs, ListsDeviceBackedTerminalsInNameOrder) {
    // USB CDC spectrometer: the terminal's device is the USB interface.
    usbDevice(QStringLiteral("devices/pci0/usb1/1-1"), "Quorix Spectrometer", "Quorix",
              "CDC Abstract Control Model");
    terminal(QStringLiteral("ttyACM0"), QStringLiteral("devices/pci0/usb1/1-1/1-1:1.0"));
    // USB serial converters: the terminal's device is the usb-serial port under the interface.
    usbDevice(QStringLiteral("devices/pci0/usb1/1-2"), "FT232R USB UART", "FTDI");
    device(QStringLiteral("devices/pci0/usb1/1-2/1-2:1.0/ttyUSB2"), QStringLiteral("usb-serial"));
    terminal(QStringLiteral("ttyUSB2"), QStringLiteral("devices/pci0/usb1/1-2/1-2:1.0/ttyUSB2"));
    usbDevice(QStringLiteral("devices/pci0/usb1/1-3"), {}, {});
    device(QStringLiteral("devices/pci0/usb1/1-3/1-3:1.0/ttyUSB10"), QStringLiteral("usb-serial"));
    terminal(QStringLiteral("ttyUSB10"), QStringLiteral("devices/pci0/usb1/1-3/1-3:1.0/ttyUSB10"));
    // A real 16550 found by PnP, and a placeholder of the legacy 8250 driver.
    device(QStringLiteral("devices/pnp0/00:04"), QStringLiteral("pnp"));
    terminal(QStringLiteral("ttyS0"), QStringLiteral("devices/pnp0/00:04"));
    device(QStringLiteral("devices/platform/serial8250"), QStringLiteral("platform"));
    terminal(QStringLiteral("ttyS1"), QStringLiteral("devices/platform/serial8250"));
    // Virtual terminals: a console (left out) and a Bluetooth RFCOMM link (listed).
    terminal(QStringLiteral("tty0"), {});
    terminal(QStringLiteral("rfcomm0"), {});
    // A terminal of a Bluetooth adapter on USB.
    usbDevice(QStringLiteral("devices/pci0/usb1/1-4"), "BT Dongle", "Acme");
    device(QStringLiteral("devices/pci0/usb1/1-4/1-4:1.0/bluetooth/hci0"),
           QStringLiteral("bluetooth"));
    terminal(QStringLiteral("ttyHCI0"),
             QStringLiteral("devices/pci0/usb1/1-4/1-4:1.0/bluetooth/hci0"));

    const QList<PortInfo> ports =
        SysfsPortLister(root_.path(), QStringLiteral("/dev")).availablePorts();

    struct Expected {
        const char* portName;
        const char* description;
        const char* manufacturer;
        bool isUsb;
        bool isBluetooth;
    };
    const Expected expected[] = {
        {"/dev/rfcomm0", "Bluetooth serial port", "", false, true},
        {"/dev/ttyACM0", "Quorix Spectrometer - CDC Abstract Control Model", "Quorix", true, false},
        {"/dev/ttyHCI0", "BT Dongle", "Acme", true, true},
        {"/dev/ttyS0", "ttyS0", "", false, false},
        {"/dev/ttyUSB2", "FT232R USB UART", "FTDI", true, false},
        {"/dev/ttyUSB10", "ttyUSB10", "", true, false},
    };
    ASSERT_EQ(ports.size(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < ports.size(); ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(e.portName);
        EXPECT_EQ(ports[i].portName.toStdString(), e.portName);
        EXPECT_EQ(ports[i].description.toStdString(), e.description);
        EXPECT_EQ(ports[i].manufacturer.toStdString(), e.manufacturer);
        EXPECT_EQ(ports[i].isUsb, e.isUsb);
        EXPECT_EQ(ports[i].isBluetooth, e.isBluetooth);
    }
}

TEST_F(FakeSysfs, NoTerminalClassGivesNoPorts) {
    EXPECT_TRUE(SysfsPortLister(root_.path()).availablePorts().isEmpty());
    EXPECT_TRUE(SysfsPortLister(path(QStringLiteral("missing"))).availablePorts().isEmpty());
}

} // namespace
