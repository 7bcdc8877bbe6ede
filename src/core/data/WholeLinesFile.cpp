#include "data/WholeLinesFile.h"

#include "data/PosixFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

WholeLinesFile::WholeLinesFile(WriteCall write)
    : write_(std::move(write)) {}

WholeLinesFile::~WholeLinesFile() {
    close();
}

bool WholeLinesFile::fail(int error) {
    error_ = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path_), qt_error_string(error));
    return false;
}

void WholeLinesFile::discardTemporary() {
    if (!temporary_.isEmpty())
        ::unlink(temporary_.constData());
    temporary_.clear();
}

bool WholeLinesFile::open(const QString& path, Mode mode) {
    close();
    error_.clear();
    path_ = path;
    const QByteArray name = QFile::encodeName(path);
    struct stat status;
    if (::stat(name.constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
        // Opened without waiting: a FIFO that nothing reads from would otherwise hold the
        // caller until a reader comes, perhaps for ever.
        fd_ = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            if (errno == ENXIO && S_ISFIFO(status.st_mode)) {
                error_ = QStringLiteral("%1: is a FIFO that nothing reads from")
                             .arg(QDir::toNativeSeparators(path_));
                return false;
            }
            return fail(errno);
        }
        // Once open, writes wait for a slow reader as writes to a file wait for the disk.
        const int flags = ::fcntl(fd_, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
        return true;
    }

    if (mode == Mode::Replacement) {
        const QFileInfo info(path);
        target_ = QFile::encodeName(info.isSymLink() ? info.symLinkTarget() : path);
        const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(target_)).path());
        fd_ = PosixFile::createTemporary(folder, temporary_);
        if (fd_ < 0)
            return fail(errno);
        regular_ = true;
        return true;
    }

    // Read and write: the last byte is looked at below through the same descriptor.
    const int flags = O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC |
                      (mode == Mode::CreateNew ? O_EXCL : 0);
    fd_ = ::open(name.constData(), flags, 0666);
    if (fd_ < 0 && (errno == EACCES || errno == EPERM))
        fd_ = ::open(name.constData(), (flags & ~O_RDWR) | O_WRONLY, 0666);
    if (fd_ < 0)
        return fail(errno);
    if (::fstat(fd_, &status) != 0) {
        const int error = errno;
        close();
        return fail(error);
    }
    const int open_flags = ::fcntl(fd_, F_GETFL);
    if (open_flags >= 0)
        ::fcntl(fd_, F_SETFL, open_flags & ~O_NONBLOCK);
    regular_ = S_ISREG(status.st_mode);
    if (regular_ && status.st_size > 0) {
        // A file that can be written but not read is taken to end with a whole line.
        char last = '\n';
        if (::pread(fd_, &last, 1, status.st_size - 1) != 1)
            last = '\n';
        line_break_pending_ = last != '\n';
    }
    return true;
}

bool WholeLinesFile::append(const QByteArray& lines) {
    if (fd_ < 0) {
        error_ = QStringLiteral("%1: the file is not open").arg(QDir::toNativeSeparators(path_));
        return false;
    }
    const QByteArray bytes = line_break_pending_ ? '\n' + lines : lines;
    off_t before = 0;
    if (regular_) {
        struct stat status;
        if (::fstat(fd_, &status) != 0)
            return fail(errno);
        before = status.st_size;
    }
    if (!PosixFile::writeAll(fd_, bytes, write_)) {
        const int error = errno;
        // The part that did reach the file is taken back: no half line stays behind.
        if (regular_) {
            while (::ftruncate(fd_, before) != 0 && errno == EINTR) {
            }
        }
        return fail(error);
    }
    line_break_pending_ = false;
    return true;
}

bool WholeLinesFile::replace() {
    if (temporary_.isEmpty())
        return true;
    if (::fdatasync(fd_) != 0)
        return fail(errno);
    // The replacement keeps the access rights of the file it replaces.
    struct stat status;
    if (::stat(target_.constData(), &status) == 0 && S_ISREG(status.st_mode))
        ::fchmod(fd_, status.st_mode & 07777);
    if (::rename(temporary_.constData(), target_.constData()) != 0)
        return fail(errno);
    temporary_.clear();
    return true;
}

bool WholeLinesFile::close() {
    if (fd_ < 0)
        return true;
    const bool closed = ::close(fd_) == 0 || errno == EINTR;
    const int error = errno;
    fd_ = -1;
    discardTemporary();
    regular_ = false;
    line_break_pending_ = false;
    return closed || fail(error);
}
