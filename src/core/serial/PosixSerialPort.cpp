/*
 * Opens a POSIX terminal device in raw, non-blocking mode and implements the serial-port
 * operations on it, with incoming bytes collected into a buffer that read, readLine and
 * waitForBytes take from. Waits use ppoll on the port together with two eventfds, one that
 * cancelRead signals and one that close signals, so a blocked reader or writer wakes at once. The
 * reading, writing, flushing and cancelling operations hold lifetimeMutex_ shared; readMutex_
 * serialises readers and writeMutex_ serialises writers. close takes the lifetime lock exclusively
 * before closing the descriptors, and a generation counter lets a cancel reach only the operations
 * already running.
 */
#include "PosixSerialPort.h"

#include "serial/SerialError.h"

#include <QLoggingCategory>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPosixSerialPort, "serial.PosixSerialPort", QtInfoMsg)

namespace {

// The most one drain moves from the port into the buffer, so that a device that never pauses
// cannot keep a reader inside one drain for ever.
constexpr qint64 maxDrainBytes = 1 << 20;

std::string osMessage(int error) {
    return std::strerror(error);
}

// Why a port could not be opened, with the remedy where there is one: access to a serial device
// is granted through the serial-port group that owns it (usually "dialout"). A device owned by
// any other group (root's, say) is not opened by joining that group: its owners are named instead.
std::string openFailureMessage(const QString& path, int error) {
    // Only permission errors (EACCES, EPERM) get a remedy; any other error returns the plain
    // message.
    std::string message = "could not open port " + path.toStdString() + ": " + osMessage(error);
    if (error != EACCES && error != EPERM)
        return message;
    // When stat fails, "dialout" stays and the usermod advice is given.
    std::string groupName = "dialout";
    std::string userName;
    struct stat info {};
    if (::stat(path.toLocal8Bit().constData(), &info) == 0) {
        const struct group* group = ::getgrgid(info.st_gid);
        // A group or user the system cannot name is shown by its number.
        groupName = group && group->gr_name ? group->gr_name : std::to_string(info.st_gid);
        const struct passwd* user = ::getpwuid(info.st_uid);
        userName = user && user->pw_name ? user->pw_name : std::to_string(info.st_uid);
    }
    // Only "dialout" and "uucp" get the usermod advice; any other group gets the owners' names.
    if (groupName != "dialout" && groupName != "uucp")
        return message + ". The device belongs to user \"" + userName + "\" and group \"" +
               groupName +
               "\", not to a serial-port group: ask whoever administers this machine for "
               "access to it.";
    return message + ". Your user must be in the group \"" + groupName +
           "\" that owns the device (sudo usermod -aG " + groupName +
           " $USER), then log out and in again.";
}

// Leaves fd at -1, so calling it again on the same variable closes nothing.
void closeQuietly(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Negative time left becomes zero, so ppoll returns at once; 1.5 s gives tv_sec 1 and tv_nsec
// 500000000.
timespec toTimespec(std::chrono::steady_clock::duration duration) {
    using namespace std::chrono;
    if (duration < steady_clock::duration::zero())
        duration = steady_clock::duration::zero();
    const auto whole = duration_cast<seconds>(duration);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(whole.count());
    ts.tv_nsec = static_cast<long>(duration_cast<nanoseconds>(duration - whole).count());
    return ts;
}

// Adds one to the eventfd counter, which keeps it readable until it is drained.
void signalEventFd(int fd) {
    const std::uint64_t one = 1;
    // An eventfd write only fails when its counter would overflow, which leaves it signalled.
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

} // namespace

PosixSerialPort::PosixSerialPort(const QString& path, double readTimeoutSeconds,
                                 double writeTimeoutSeconds)
    : path_(path)
    , readTimeout_(readTimeoutSeconds)
    , writeTimeout_(writeTimeoutSeconds) {
    const QByteArray native = path.toLocal8Bit();
    // O_NOCTTY keeps the device from becoming the controlling terminal. O_NONBLOCK makes reads and
    // writes return EAGAIN instead of blocking, which the poll loops rely on. O_CLOEXEC keeps the
    // descriptor out of child processes.
    fd_ = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        throw SerialError(openFailureMessage(path, error));
    }

    termios settings{};
    if (::tcgetattr(fd_, &settings) != 0) {
        const int error = errno;
        closeQuietly(fd_);
        throw SerialError("could not configure port " + path.toStdString() + ": " +
                          osMessage(error));
    }
    ::cfmakeraw(&settings);
    // Eight data bits, no parity, one stop bit and no hardware flow control; CLOCAL ignores the
    // modem lines and CREAD enables the receiver.
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    // Software flow control is off too, so XON and XOFF bytes in frame data pass through as data.
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // One byte minimum with a non-blocking descriptor: "no data" reads as EAGAIN, so that an end
    // of file can only mean a hung-up device.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (::tcsetattr(fd_, TCSANOW, &settings) != 0) {
        const int error = errno;
        closeQuietly(fd_);
        throw SerialError("could not configure port " + path.toStdString() + ": " +
                          osMessage(error));
    }

    // cancelFd_ is signalled by cancelRead and drained by pollReadable. closeFd_ is signalled by
    // close and never drained, so it stays readable for every waiter.
    cancelFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    closeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Each failure path closes what was opened so far; closeQuietly skips any descriptor still
    // below zero.
    if (cancelFd_ < 0 || closeFd_ < 0) {
        const int error = errno;
        closeQuietly(fd_);
        closeQuietly(cancelFd_);
        closeQuietly(closeFd_);
        throw SerialError("could not open port " + path.toStdString() + ": " + osMessage(error));
    }
    open_ = true;
    qCDebug(lcPosixSerialPort).noquote() << QStringLiteral("Opened %1").arg(path_);
}

PosixSerialPort::~PosixSerialPort() {
    close();
}

std::unique_ptr<SerialPort> PosixSerialPort::open(const QString& path, double readTimeoutSeconds,
                                                  double writeTimeoutSeconds) {
    return std::make_unique<PosixSerialPort>(path, readTimeoutSeconds, writeTimeoutSeconds);
}

QString PosixSerialPort::portName() const {
    return path_;
}

bool PosixSerialPort::isOpen() const {
    return open_.load();
}

// Closes in two phases. Under the shared lock, the exchange lets only the first caller proceed,
// and the close signal wakes every poll in a read or write. The exclusive lock then waits until
// every operation holding the shared lock has left, so none of them uses a descriptor after it is
// closed.
void PosixSerialPort::close() {
    {
        std::shared_lock lifetime(lifetimeMutex_);
        if (!open_.exchange(false))
            return;
        signalEventFd(closeFd_);
    }
    std::unique_lock lifetime(lifetimeMutex_);
    closeQuietly(fd_);
    closeQuietly(cancelFd_);
    closeQuietly(closeFd_);
    // Any bytes not yet taken from the buffer are discarded.
    std::lock_guard buffer(bufferMutex_);
    buffer_.clear();
}

double PosixSerialPort::timeout() const {
    return readTimeout_.load();
}

void PosixSerialPort::setTimeout(double seconds) {
    // The timeout is read only at the start of each read or readLine, so a change reaches the next
    // call, not one already waiting.
    readTimeout_ = seconds;
}

double PosixSerialPort::writeTimeout() const {
    return writeTimeout_.load();
}

void PosixSerialPort::setWriteTimeout(double seconds) {
    writeTimeout_ = seconds;
}

PosixSerialPort::Clock::time_point PosixSerialPort::deadlineAfter(double seconds) {
    // A negative, NaN or infinite time, or one above 1e9 s, means no deadline and an unlimited
    // wait; 0.1 gives now plus 100 ms.
    if (!(seconds >= 0.0) || std::isinf(seconds) || seconds > 1e9)
        return noDeadline;
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void PosixSerialPort::ensureOpen() const {
    if (!open_.load())
        throw SerialError("Attempting to use a port that is not open");
}

void PosixSerialPort::throwOsError(const char* what, int error) const {
    throw SerialOsError(std::string(what) + " on " + path_.toStdString() + ": " + osMessage(error));
}

// Waits for the port to become readable. open_ and the generation are checked on each pass, and
// the time left is recomputed from the fixed deadline, so an interrupted ppoll is retried without
// stretching the wait.
PosixSerialPort::PollResult PosixSerialPort::pollReadable(Clock::time_point until,
                                                          quint64 cancelGeneration) {
    for (;;) {
        if (!open_.load() || cancelGeneration_.load() != cancelGeneration)
            return PollResult::Cancelled;

        pollfd fds[3] = {{fd_, POLLIN, 0}, {cancelFd_, POLLIN, 0}, {closeFd_, POLLIN, 0}};
        timespec ts{};
        const timespec* limit = nullptr;
        if (until != noDeadline) {
            ts = toTimespec(until - Clock::now());
            limit = &ts;
        }
        const int ready = ::ppoll(fds, 3, limit, nullptr);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            throwOsError("poll failed", errno);
        }
        if (ready == 0)
            return PollResult::TimedOut;
        // Any event on closeFd_ ends the wait before the port's own events are examined, so a
        // close wins over data that is ready at the same time.
        if (fds[2].revents != 0)
            return PollResult::Cancelled;
        if (fds[1].revents & POLLIN) {
            // Only readers drain the cancel signal (under the read lock); the generation tells
            // whether it was meant for this operation.
            std::uint64_t count = 0;
            // The cancel signal is consumed here. The check at the top of the loop then returns
            // Cancelled only when cancelRead has advanced the generation since this operation
            // began; otherwise the wait goes on.
            [[maybe_unused]] const ssize_t got = ::read(cancelFd_, &count, sizeof count);
            continue;
        }
        const short events = fds[0].revents;
        if (events & POLLNVAL)
            throwOsError("port descriptor is not valid", EBADF);
        if (events & POLLERR)
            throwOsError("device reports an error", EIO);
        // POLLIN is tested before POLLHUP, so bytes queued before a hang-up are drained first.
        if (events & POLLIN)
            return PollResult::Readable;
        if (events & POLLHUP)
            throwOsError("device disconnected", ENXIO);
    }
}

// Moves what the kernel holds into buffer_ in 16 KiB reads until a short read, EAGAIN or end of
// file, stopping once 1 MiB has moved. With 20000 bytes waiting it reads 16384, then 3616, and
// stops. afterReadable marks a call made because poll reported data, where an immediate end of
// file means a hang-up; the first drain of an operation treats it as nothing waiting.
void PosixSerialPort::drainIntoBuffer(bool afterReadable) {
    char chunk[16384];
    qint64 moved = 0;
    bool first = true;
    while (moved < maxDrainBytes) {
        const ssize_t got = ::read(fd_, chunk, sizeof chunk);
        if (got > 0) {
            {
                std::lock_guard lock(bufferMutex_);
                buffer_.append(chunk, static_cast<int>(got));
            }
            moved += got;
            first = false;
            if (static_cast<size_t>(got) < sizeof chunk)
                return;
            continue;
        }
        if (got == 0) {
            // End of file on a terminal: the device hung up.
            if (first && afterReadable)
                throwOsError("device reports readiness to read but returned no data "
                             "(device disconnected?)",
                             ENXIO);
            return;
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return;
        throwOsError("read failed", error);
    }
}

qint64 PosixSerialPort::bufferedCount() const {
    std::lock_guard lock(bufferMutex_);
    return buffer_.size();
}

QByteArray PosixSerialPort::takeFromBuffer(qint64 size) {
    std::lock_guard lock(bufferMutex_);
    // Takes up to size bytes from the front, or fewer when fewer are buffered.
    const int count = static_cast<int>(std::min<qint64>(size, buffer_.size()));
    QByteArray taken = buffer_.left(count);
    buffer_.remove(0, count);
    return taken;
}

// Returns size bytes, or fewer when the time limit passes or a cancel or close comes first.
// readMutex_ keeps a second reader from taking bytes out of the same buffer in the meantime.
QByteArray PosixSerialPort::read(qint64 size) {
    std::shared_lock lifetime(lifetimeMutex_);
    ensureOpen();
    std::lock_guard reading(readMutex_);
    // Taken once this operation holds the port: a cancel aimed at the read before it is not
    // meant for this one.
    const quint64 generation = cancelGeneration_.load();
    // A size of zero or less returns at once with nothing, and the buffer is left as it is.
    if (size <= 0)
        return {};

    const Clock::time_point deadline = deadlineAfter(readTimeout_.load());
    // Bytes already queued are taken without a poll, so a read they satisfy returns without
    // waiting.
    drainIntoBuffer(false);
    while (bufferedCount() < size) {
        if (Clock::now() >= deadline)
            break;
        const PollResult polled = pollReadable(deadline, generation);
        if (polled == PollResult::Cancelled)
            break;
        // A TimedOut poll falls through to the deadline check, which ends the loop.
        if (polled == PollResult::Readable)
            drainIntoBuffer(true);
    }
    return takeFromBuffer(size);
}

// Returns everything through the first line feed, which is kept; later bytes stay buffered for the
// next call.
QByteArray PosixSerialPort::readLine() {
    std::shared_lock lifetime(lifetimeMutex_);
    ensureOpen();
    std::lock_guard reading(readMutex_);
    // Taken once this operation holds the port: a cancel aimed at the read before it is not
    // meant for this one.
    const quint64 generation = cancelGeneration_.load();

    const Clock::time_point deadline = deadlineAfter(readTimeout_.load());
    drainIntoBuffer(false);
    int searchFrom = 0;
    for (;;) {
        {
            std::lock_guard lock(bufferMutex_);
            const int lineFeed = buffer_.indexOf('\n', searchFrom);
            if (lineFeed >= 0) {
                QByteArray line = buffer_.left(lineFeed + 1);
                buffer_.remove(0, lineFeed + 1);
                return line;
            }
            // The next pass searches only the bytes added after this point.
            searchFrom = buffer_.size();
        }
        if (Clock::now() >= deadline)
            break;
        const PollResult polled = pollReadable(deadline, generation);
        if (polled == PollResult::Cancelled)
            break;
        if (polled == PollResult::Readable)
            drainIntoBuffer(true);
    }
    // Time limit or cancel: what has arrived.
    return takeFromBuffer(bufferedCount());
}

// Counts the buffered bytes plus the kernel's waiting ones (FIONREAD). It takes no read lock and
// moves nothing.
qint64 PosixSerialPort::inWaiting() {
    std::shared_lock lifetime(lifetimeMutex_);
    ensureOpen();
    int pending = 0;
    if (::ioctl(fd_, FIONREAD, &pending) != 0)
        throwOsError("could not count waiting bytes", errno);
    return bufferedCount() + pending;
}

// Waits until count bytes are buffered without taking any. Stopped is checked before Ready, so a
// raised stop flag wins even when the bytes are there.
SerialPort::WaitResult PosixSerialPort::waitForBytes(qint64 count, double timeoutSeconds,
                                                     const std::atomic<bool>* stop) {
    using namespace std::chrono_literals;
    std::shared_lock lifetime(lifetimeMutex_);
    ensureOpen();
    std::lock_guard reading(readMutex_);
    // Taken once this operation holds the port: a cancel aimed at the read before it is not
    // meant for this one.
    const quint64 generation = cancelGeneration_.load();

    const Clock::time_point deadline = deadlineAfter(timeoutSeconds);
    // Whatever arrives is moved into the buffer, so the next poll sleeps until more comes
    // instead of waking again at once for bytes already seen.
    drainIntoBuffer(false);
    for (;;) {
        if (stop && stop->load())
            return WaitResult::Stopped;
        if (bufferedCount() >= count)
            return WaitResult::Ready;
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return WaitResult::TimedOut;
        Clock::time_point until = deadline;
        // With a stop flag, ppoll sleeps at most 10 ms at a time so that the flag is seen within
        // that interval; a 1 s limit becomes about 100 slices when nothing arrives.
        if (stop && deadline - now > Clock::duration(10ms))
            until = now + Clock::duration(10ms);
        const PollResult polled = pollReadable(until, generation);
        if (polled == PollResult::Cancelled)
            return WaitResult::Cancelled;
        if (polled == PollResult::Readable)
            drainIntoBuffer(true);
    }
}

// A closed port ignores the cancel. Only an operation that took its generation before this
// increment is cancelled; one that starts afterwards takes the new value and runs normally.
void PosixSerialPort::cancelRead() {
    std::shared_lock lifetime(lifetimeMutex_);
    if (!open_.load())
        return;
    // The generation first: an operation that checks it before polling cannot miss the signal.
    cancelGeneration_.fetch_add(1);
    signalEventFd(cancelFd_);
}

// Discards both the bytes buffered here and the input the kernel still holds.
void PosixSerialPort::resetInputBuffer() {
    std::shared_lock lifetime(lifetimeMutex_);
    ensureOpen();
    {
        std::lock_guard lock(bufferMutex_);
        buffer_.clear();
    }
    if (::tcflush(fd_, TCIFLUSH) != 0)
        throwOsError("could not empty the input buffer", errno);
}

// Discards output the kernel has not yet sent.
void PosixSerialPort::resetOutputBuffer() {
    std::shared_lock lifetime(lifetimeMutex_);
    ensureOpen();
    if (::tcflush(fd_, TCOFLUSH) != 0)
        throwOsError("could not empty the output buffer", errno);
}

// Writes every byte or throws. writeMutex_ orders writers only, so a write can run alongside a
// read. The deadline applies only while the device's buffer is full, so a write that never blocks
// never times out.
qint64 PosixSerialPort::write(const QByteArray& data) {
    std::shared_lock lifetime(lifetimeMutex_);
    ensureOpen();
    std::lock_guard writing(writeMutex_);

    const Clock::time_point deadline = deadlineAfter(writeTimeout_.load());
    const char* bytes = data.constData();
    const qint64 total = data.size();
    qint64 done = 0;
    while (done < total) {
        const ssize_t written = ::write(fd_, bytes + done, static_cast<size_t>(total - done));
        if (written > 0) {
            done += written;
            continue;
        }
        // A write that returns 0 is treated as a full buffer.
        const int error = written < 0 ? errno : EAGAIN;
        if (error == EINTR)
            continue;
        if (error != EAGAIN && error != EWOULDBLOCK)
            throwOsError("write failed", error);

        // The device's buffer is full: wait until it takes more or the time limit passes.
        pollfd fds[2] = {{fd_, POLLOUT, 0}, {closeFd_, POLLIN, 0}};
        timespec ts{};
        const timespec* limit = nullptr;
        if (deadline != noDeadline) {
            const auto left = deadline - Clock::now();
            // The limit is tested before each wait, so after a ppoll times out, the next write
            // that cannot proceed throws here.
            if (left <= Clock::duration::zero())
                throw SerialWriteTimeout("Write timeout");
            ts = toTimespec(left);
            limit = &ts;
        }
        const int ready = ::ppoll(fds, 2, limit, nullptr);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            throwOsError("poll failed", errno);
        }
        if (fds[1].revents != 0)
            throw SerialError("Port closed during write");
        if (fds[0].revents & POLLNVAL)
            throwOsError("port descriptor is not valid", EBADF);
        if (fds[0].revents & (POLLERR | POLLHUP))
            throwOsError("device disconnected", ENXIO);
    }
    // Reached only when done equals total.
    return total;
}
