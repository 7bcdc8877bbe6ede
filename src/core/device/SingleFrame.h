#pragma once

#include <QVector>
#include <QtGlobal>

// One frame taken outside a run, for a caller that wants raw counts rather than spectra.
struct SingleFrame {
    enum class Status {
        Good,       // counts and peak hold the frame
        Stopped,    // the caller's stop flag, or the port's pending read was cancelled
        NoPort,     // no open port
        Lost,       // the operating system reported the port failed
        TimedOut,   // nothing of a frame within the read limit
        Incomplete, // part of a frame, not all of it, within the read limit
        Bad,        // a frame with wrong markers or length
        Failed,     // another serial failure (a write that timed out)
    };
    Status status = Status::NoPort;
    QVector<quint16> counts;
    int peak = 0;
};
