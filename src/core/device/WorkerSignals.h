#pragma once

#include "app/ErrorRecord.h"

#include <QObject>
#include <QVariant>

// The signals of one background task (Worker). They are emitted in the pool thread that runs the
// task; receivers living in the user-interface thread get them queued. `finished` is always the
// last one.
class WorkerSignals : public QObject {
    Q_OBJECT

public:
    explicit WorkerSignals(QObject* parent = nullptr);

signals:
    void finished();
    void error(const ErrorRecord& record);
    void result(const QVariant& value);
    void progress(const QVariant& value);
};
