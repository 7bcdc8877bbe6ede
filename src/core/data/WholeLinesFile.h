#pragma once

#include "data/PosixFile.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <sys/types.h>

// A file that text is added to in whole pieces (one or more complete lines): each append
// reaches the operating system whole, or whatever part of it reached the file is cut off again,
// back to the size before the write (known from the open file itself). A full disk or a file
// size limit therefore never leaves half a line behind, and the failure is told with the
// operating system's own words ("<path>: No space left on device").
//
// A path naming something other than a regular file (a device, a pipe) is written to as it is,
// in every mode: there is nothing to create, cut back or replace. A FIFO that nothing reads
// from is refused at once rather than waited on.
class WholeLinesFile {
public:
    // How the bytes reach the file; ::write unless a test puts a failing disk in its place.
    using WriteCall = PosixFile::WriteCall;

    enum class Mode {
        // Adds to what is there; a missing file is created. A file that ends inside a line (cut
        // short by a crash) gets a line end before the next append, so that line stands whole.
        Append,
        // Creates the file; one that exists already is left alone ("File exists").
        CreateNew,
        // Writes a hidden temporary file in the same folder; replace() flushes it to the disk
        // and gives it the name, replacing the file there (the target of a symbolic link). Until
        // then the file of that name is untouched; closing without replace() removes the
        // temporary file.
        Replacement,
    };

    explicit WholeLinesFile(WriteCall write = {});
    ~WholeLinesFile();
    WholeLinesFile(const WholeLinesFile&) = delete;
    WholeLinesFile& operator=(const WholeLinesFile&) = delete;

    // False with error() set when the file cannot be opened.
    bool open(const QString& path, Mode mode);
    // Adds `lines` whole; false with error() set when they could not be written, in which case
    // the file holds exactly what it held before (where the file can be cut: a regular file).
    bool append(const QByteArray& lines);
    // Replacement: the bytes written so far go to the disk and the file takes its name. True
    // at once in the other modes.
    bool replace();
    // Closes the file; false with error() set when the system reports a failure on closing.
    bool close();

    bool isOpen() const { return fd_ >= 0; }
    // A Replacement opened and not yet given its name.
    bool replacementPending() const { return !temporary_.isEmpty(); }
    const QString& path() const { return path_; }
    // Why the last operation failed: "<path>: <the operating system's description>".
    const QString& error() const { return error_; }

private:
    bool fail(int error);
    void discardTemporary();

    WriteCall write_;
    int fd_ = -1;
    bool regular_ = false;
    bool line_break_pending_ = false;
    QString path_;
    QByteArray target_;    // the name replace() gives the temporary file
    QByteArray temporary_; // the temporary file's name until replace()
    QString error_;
};
