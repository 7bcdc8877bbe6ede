/*
 * End-to-end checks of PortDiscovery: first which listed ports isCandidate accepts, then which
 * candidates listComPorts reports after probing real pseudo-terminals run by EmulatorProcess.
 * ListedPorts supplies the system's port list. Extra paths given to the constructor are probed as
 * well. The tests expect only emulators whose device name reads as a spectrometer to be reported,
 * in the order their ports were given. Silent, missing and non-candidate ports are expected to
 * drop out without ending discovery.
 */
#include "serial/PortDiscovery.h"
#include "serial/PortLister.h"
#include "serial/PosixSerialPort.h"
#include "support/EmulatorProcess.h"
#include "support/ListedPorts.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>

#include <memory>
#include <vector>

namespace {

// Each row gives a port and the expected verdict. USB ports are offered, and so is a ttyACM port
// by its name alone. Plain ttyS and Bluetooth ports are refused, and a description mentioning
// Bluetooth in any letter case refuses even a USB port.
TEST(PortDiscoveryCandidates, OffersUsbSerialPortsOnly) {
    struct Case {
        const char* name;
        const char* description;
        bool usb;
        bool bluetooth;
        bool candidate;
    };
    const Case cases[] = {
        {"/dev/ttyACM0", "Quorix Spectrometer", true, false, true},
        {"/dev/ttyUSB3", "FT232R USB UART", true, false, true},
        {"/dev/ttyACM1", "", false, false, true}, // CDC-ACM by name
        {"/dev/ttyS0", "", false, false, false},
        {"/dev/rfcomm0", "", false, true, false},
        {"/dev/ttyACM2", "Bluetooth modem", true, false, false},
        {"/dev/ttyUSB0", "BLUETOOTH adapter", true, false, false},
    };
    for (const auto& c : cases) {
        PortInfo info;
        info.portName = QString::fromUtf8(c.name);
        info.description = QString::fromUtf8(c.description);
        info.isUsb = c.usb;
        info.isBluetooth = c.bluetooth;
        // The streamed name and description identify the failing row.
        EXPECT_EQ(PortDiscovery::isCandidate(info), c.candidate) << c.name << " " << c.description;
    }
}

TEST(PortDiscoveryProbe, ListsOnlyPortsThatAnswerAsASpectrometer) {
    // Three answering emulators, of which only the first and third carry a spectrometer name, so
    // exactly two results are expected.
    std::vector<std::unique_ptr<EmulatorProcess>> devices;
    const QStringList names{QStringLiteral("Quorix Spectrometer"),
                            QStringLiteral("Other Instrument"),
                            QStringLiteral("Quorix Spectrometer Mk2")};
    for (const QString& name : names) {
        devices.push_back(
            std::make_unique<EmulatorProcess>(QStringList{QStringLiteral("--name"), name}));
        ASSERT_TRUE(devices.back()->isRunning()) << devices.back()->errorString().toStdString();
    }
    // "--silent-query device" leaves the probe unanswered, so this port must drop out by timing
    // out rather than by giving a wrong answer.
    auto silent = std::make_unique<EmulatorProcess>(
        QStringList{QStringLiteral("--silent-query"), QStringLiteral("device")});
    ASSERT_TRUE(silent->isRunning());

    ListedPorts lister;
    for (const auto& device : devices)
        lister.ports << usbPort(device->ptyPath());
    lister.ports << usbPort(silent->ptyPath());
    lister.ports << usbPort(QStringLiteral("/dev/quorix-no-such-port"));
    // Listed but not a candidate: never opened, so never found although it would answer.
    auto bluetooth = std::make_unique<EmulatorProcess>();
    ASSERT_TRUE(bluetooth->isRunning());
    // The second argument of usbPort sets the description; mentioning Bluetooth is enough for
    // isCandidate to refuse the port.
    PortInfo bt = usbPort(bluetooth->ptyPath(), QStringLiteral("Bluetooth serial"));
    lister.ports << bt;

    const PortDiscovery discovery(lister, PortDiscovery::defaultOpener());
    const QList<COMObject> found = discovery.listComPorts();
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].toString(),
              QStringLiteral("Quorix Spectrometer (%1)").arg(devices[0]->ptyPath()));
    EXPECT_EQ(found[1].toString(),
              QStringLiteral("Quorix Spectrometer Mk2 (%1)").arg(devices[2]->ptyPath()));
    // The emulator's "commands=0" shows the Bluetooth port was never written to, not merely left
    // out of the result.
    EXPECT_TRUE(bluetooth->sendControl("stats").contains("commands=0"));
}

// A missing extra path is skipped without failing discovery, and presentPorts reports only the
// path that exists.
TEST(PortDiscoveryProbe, ProbesExtraPortsTheSystemDoesNotList) {
    EmulatorProcess device;
    ASSERT_TRUE(device.isRunning());
    ListedPorts nothingListed;
    const PortDiscovery discovery(nothingListed, PortDiscovery::defaultOpener(),
                                  {device.ptyPath(), QStringLiteral("/dev/quorix-missing")});
    const QList<COMObject> found = discovery.listComPorts();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].port, device.ptyPath());
    EXPECT_EQ(discovery.presentPorts(), QStringList{device.ptyPath()});
}

// A frame that an earlier program's exposure left in the port's input (the program ended before
// reading it) is not taken for the answer: the device is still found.
TEST(PortDiscoveryProbe, DropsWhatThePortStillHoldsBeforeItAsks) {
    // A 100000 us integration time makes the requested frame arrive after the writer below has
    // closed the port.
    EmulatorProcess device({QStringLiteral("--itime"), QStringLiteral("100000")});
    ASSERT_TRUE(device.isRunning()) << device.errorString().toStdString();
    {
        const auto port = PosixSerialPort::open(device.ptyPath(), 1.0, 1.0);
        ASSERT_EQ(port->write(QByteArrayLiteral("<read:1>")), 8);
        port->close();
    }
    // Busy-waits up to 10 s until the emulator has nothing scheduled; frames==1 then confirms the
    // leftover frame went into the port.
    const QDeadlineTimer deadline(10000);
    while (device.stat("pending") != 0 && !deadline.hasExpired()) {
    }
    ASSERT_EQ(device.stat("frames"), 1);
    ListedPorts nothingListed;
    const PortDiscovery discovery(nothingListed, PortDiscovery::defaultOpener(),
                                  {device.ptyPath()});
    // If discovery read the leftover frame bytes as its answer, the device would not be found.
    const QList<COMObject> found = discovery.listComPorts();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].port, device.ptyPath());
}

} // namespace
