#include "WorkerSignals.h"

WorkerSignals::WorkerSignals(QObject* parent)
    : QObject(parent) {
    // Errors cross threads by queued delivery, which needs the type registered.
    qRegisterMetaType<ErrorRecord>();
}
