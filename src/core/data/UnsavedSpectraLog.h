#pragma once

#include <QString>

// A record, kept across runs, of the spectra that a quit left unwritten. The run's log is
// rewritten at every start; this file beside the settings store ("<store name> unsaved
// spectra.log") is only ever appended to, one line per quit: the time, then what was lost and
// why.
class UnsavedSpectraLog {
public:
    static QString defaultPath();
    // Appends "2026-12-17 23:10:02 - <text>" (line ends inside the text become spaces) to the
    // file at `path`, or the default one when `path` is empty; false when it cannot be written.
    static bool append(const QString& text, const QString& path = {});
};
