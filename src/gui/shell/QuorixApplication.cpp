/*
 * Wraps every event dispatch so that an escaping exception goes to ExceptHook and the event counts
 * as unhandled.
 */
#include "QuorixApplication.h"

#include "ExceptHook.h"

QuorixApplication::QuorixApplication(int& argc, char** argv)
    : QApplication(argc, argv) {}

bool QuorixApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ExceptHook::handleCurrentException();
        return false;
    }
}
