#pragma once

#include <QByteArray>

#include <cstddef>
#include <functional>
#include <sys/types.h>

// The few descriptor-level steps every file writer here needs, in one place: writing a buffer
// whole, and making a hidden temporary file beside the file it is to become.
class PosixFile {
public:
    // How bytes reach a descriptor; ::write unless a test puts a failing disk in its place.
    using WriteCall = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

    // Writes all `size` bytes, through interruptions and short writes; false with errno set on
    // failure (a write that takes nothing counts as EIO).
    static bool writeAll(int fd, const char* data, std::size_t size, const WriteCall& write = {});
    static bool writeAll(int fd, const QByteArray& bytes, const WriteCall& write = {});

    // Creates a new file ".quorix-<random>.tmp" in `folder`, never one that exists; its
    // descriptor (open for writing) with its name in `name`, or -1 with errno set.
    static int createTemporary(const QByteArray& folder, QByteArray& name);
};
