/*
 * Implements the watcher's self-pipe. The constructor makes a non-blocking pipe, watches its read
 * end with a socket notifier, and installs one handler for SIGINT and SIGTERM, saving the old
 * handlers. The handler sets a flag and writes a byte; the notifier then drains the pipe and emits
 * interrupted() in the event loop. The destructor restores the old handlers before it closes both
 * ends of the pipe.
 */
#include "InterruptWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Written by the signal handler, read by the watcher: only async-signal-safe work in between.
volatile std::sig_atomic_t signalled = 0;
// Kept at file scope because the static handler cannot reach an instance, which is why only one
// watcher may exist at a time.
int writeFd = -1;

} // namespace

void InterruptWatcher::handleSignal(int /*number*/) {
    const int savedErrno = errno;
    signalled = 1;
    if (writeFd >= 0) {
        const char byte = 'x';
        // A full pipe already holds a wake-up; nothing to do when the write fails.
        [[maybe_unused]] const ssize_t written = ::write(writeFd, &byte, 1);
    }
    errno = savedErrno;
}

InterruptWatcher::InterruptWatcher(QObject* parent)
    : QObject(parent) {
    signalled = 0;
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        readFd_ = fds[0];
        writeFd = fds[1];
        notifier_ = new QSocketNotifier(readFd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            drain();
            emit interrupted();
        });
    }
    struct sigaction action {};
    action.sa_handler = &InterruptWatcher::handleSignal;
    sigemptyset(&action.sa_mask);
    // Restarts system calls the signal cut short, instead of letting them fail with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previousInt_);
    sigaction(SIGTERM, &action, &previousTerm_);
}

InterruptWatcher::~InterruptWatcher() {
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
    if (notifier_)
        notifier_->setEnabled(false);
    if (writeFd >= 0) {
        ::close(writeFd);
        writeFd = -1;
    }
    if (readFd_ >= 0)
        ::close(readFd_);
}

bool InterruptWatcher::wasInterrupted() const {
    return signalled != 0;
}

// The read end is non-blocking, so the loop stops once the pipe is empty instead of waiting.
void InterruptWatcher::drain() {
    char buffer[64];
    while (::read(readFd_, buffer, sizeof buffer) > 0) {
    }
}
