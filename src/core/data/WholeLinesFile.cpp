#include "data/WholeLinesFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

WholeLinesFile::WholeLinesFile(WriteCall write)
    : write_(write ? std::move(write) : WriteCall([](int fd, const void* data, std::size_t size) {
        return ::write(fd, data, size);
    })) {}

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
        fd_ = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
        return fd_ >= 0 || fail(errno);
    }

    if (mode == Mode::Replacement) {
        const QFileInfo info(path);
        target_ = QFile::encodeName(info.isSymLink() ? info.symLinkTarget() : path);
        const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(target_)).path());
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            const QByteArray temporary =
                folder + "/.quorix-" +
                QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".tmp";
            fd_ = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0)
                temporary_ = temporary;
            else if (errno != EEXIST)
                return fail(errno);
        }
        if (fd_ < 0)
            return fail(EEXIST);
        regular_ = true;
        return true;
    }

    const int flags =
        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | (mode == Mode::CreateNew ? O_EXCL : 0);
    fd_ = ::open(name.constData(), flags, 0666);
    if (fd_ < 0)
        return fail(errno);
    if (::fstat(fd_, &status) != 0) {
        const int error = errno;
        close();
        return fail(error);
    }
    regular_ = S_ISREG(status.st_mode);
    if (regular_ && status.st_size > 0) {
        const int reader = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        char last = '\n';
        if (reader >= 0) {
            if (::pread(reader, &last, 1, status.st_size - 1) != 1)
                last = '\n';
            ::close(reader);
        }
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
    const char* data = bytes.constData();
    std::size_t left = static_cast<std::size_t>(bytes.size());
    while (left > 0) {
        const ssize_t written = write_(fd_, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int error = written == 0 ? EIO : errno;
            // The part that did reach the file is taken back: no half line stays behind.
            if (regular_) {
                while (::ftruncate(fd_, before) != 0 && errno == EINTR) {
                }
            }
            return fail(error);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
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
