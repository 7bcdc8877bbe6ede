/*
 * Descriptor-level helpers for file writers. writeAll loops until every byte is taken, retrying
 * EINTR and turning a zero-byte write into EIO; createTemporary tries random hidden names with
 * O_EXCL, up to 100 times.
 */
#include "data/PosixFile.h"

#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool PosixFile::writeAll(int fd, const char* data, std::size_t size, const WriteCall& write) {
    while (size > 0) {
        const ssize_t written = write ? write(fd, data, size) : ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Without this a write taking nothing would loop forever.
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool PosixFile::writeAll(int fd, const QByteArray& bytes, const WriteCall& write) {
    return writeAll(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()), write);
}

int PosixFile::createTemporary(const QByteArray& folder, QByteArray& name) {
    // A name collision (EEXIST) tries a new name; any other open error stops at once with its
    // errno.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate =
            folder + "/.quorix-" +
            QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".tmp";
        // O_EXCL fails rather than open an existing file; 0666 is narrowed by the umask.
        const int fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            name = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    // All 100 names were taken.
    errno = EEXIST;
    return -1;
}
