#pragma once

#include "device/Spectrometer.h"
#include "serial/COMObject.h"
#include "shell/MainWindow.h"
#include "support/EmulatorProcess.h"
#include "support/StartupDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <benchmark/benchmark.h>

// The device emulator for the benchmarks that drive it: its program comes from QUORIX_EMULATOR,
// or from the build tree beside the benchmark program (<build>/tests/quorix-device-emulator).
inline void findEmulator() {
    if (!qEnvironmentVariableIsEmpty("QUORIX_EMULATOR"))
        return;
    const QFileInfo beside(QDir(QCoreApplication::applicationDirPath())
                               .filePath(QStringLiteral("../tests/quorix-device-emulator")));
    if (beside.isExecutable())
        qputenv("QUORIX_EMULATOR", beside.canonicalFilePath().toLocal8Bit());
}

// Whether the emulator runs; when not, the benchmark is skipped and told why.
inline bool emulatorRunning(const EmulatorProcess& emulator, benchmark::State& state) {
    if (emulator.isRunning())
        return true;
    state.SkipWithError(qPrintable(QStringLiteral("no emulator: ") + emulator.errorString()));
    return false;
}

// Connects a main window to the emulator as the user would, takes over the device's
// integration time and shows the window at 1400 x 900; false, with the benchmark skipped and
// told why, when the emulator does not run or cannot be connected.
inline bool showConnectedWindow(MainWindow& window, const EmulatorProcess& emulator,
                                benchmark::State& state) {
    if (!emulatorRunning(emulator, state))
        return false;
    initUIWithoutConnecting(window);
    if (!window.spectrometer->selectCOM(COMObject(emulator.ptyPath(), QStringLiteral("Quorix")))
             .opened) {
        state.SkipWithError("could not connect to the emulator");
        return false;
    }
    window.recallItime();
    window.resize(1400, 900);
    window.show();
    return true;
}
