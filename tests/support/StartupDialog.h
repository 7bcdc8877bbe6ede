#pragma once

#include "shell/MainWindow.h"
#include "views/ConnectionWindowView.h"

#include <QApplication>
#include <QTimer>

// Runs the window's initUI, which ends by opening the start-up connection dialog modally, and
// closes that dialog as soon as it shows, so that the window comes up without a device.
inline void initUIWithoutConnecting(MainWindow& window) {
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<ConnectionWindowView*>(QApplication::activeModalWidget()))
            dialog->close();
    });
    closer.start();
    window.initUI();
}
