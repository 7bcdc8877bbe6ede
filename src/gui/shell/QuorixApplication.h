#pragma once

#include <QApplication>

// The application object. An exception that escapes an event handler is caught here, reported
// through ExceptHook, and the event loop goes on with the next event.
class QuorixApplication : public QApplication {
    Q_OBJECT

public:
    QuorixApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
