/*
 * Installs one handler for five fatal signals. The handler writes the signal's name and a stack
 * trace to the log file's descriptor and to standard error. It then restores the default action
 * and raises the signal again, so the process ends as it otherwise would. The handler allocates
 * nothing: the names are string literals, the frames sit in a fixed array of 64, and output goes
 * through write and backtrace_symbols_fd.
 */
#include "CrashHandler.h"

#include "LogFile.h"

#include <execinfo.h>

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace CrashHandler {

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// Only async-signal-safe calls from here on: write, backtrace_symbols_fd, signal, raise.
void writeText(int fd, const char* text) {
    if (fd >= 0) {
        // The result of write is ignored, since a failed write cannot be handled inside a signal
        // handler.
        const ssize_t ignored = ::write(fd, text, std::strlen(text));
        static_cast<void>(ignored);
    }
}

void handleFatalSignal(int signal) {
    const char* name = "fatal signal";
    switch (signal) {
    case SIGSEGV:
        name = "Segmentation fault (SIGSEGV)";
        break;
    case SIGABRT:
        name = "Aborted (SIGABRT)";
        break;
    case SIGBUS:
        name = "Bus error (SIGBUS)";
        break;
    case SIGFPE:
        name = "Floating-point exception (SIGFPE)";
        break;
    case SIGILL:
        name = "Illegal instruction (SIGILL)";
        break;
    default:
        break;
    }

    // At most 64 frames are taken. backtrace keeps the innermost ones, so a deeper stack loses its
    // outermost frames.
    void* frames[64];
    const int count = backtrace(frames, 64);
    // The log descriptor comes first; a negative one, when no log file is open, is skipped.
    const int fds[] = {LogFile::descriptor(), STDERR_FILENO};
    for (int fd : fds) {
        if (fd < 0)
            continue;
        writeText(fd, "CRITICAL - The process ended with a fatal signal: ");
        writeText(fd, name);
        writeText(fd, "\nStack trace (innermost first):\n");
        backtrace_symbols_fd(frames, count, fd);
    }

    // Raising the signal again under its default action gives the usual termination, so the exit
    // status still names the signal.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

void install() {
    // backtrace() loads its unwinder lazily; do that now, not inside the signal handler.
    void* warmUp[1];
    backtrace(warmUp, 1);

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handleFatalSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND resets the signal to its default action on entry, so a second fault inside the
    // handler ends the process instead of entering the handler again.
    action.sa_flags = SA_RESETHAND;
    for (int signal : fatalSignals)
        sigaction(signal, &action, nullptr);
}

} // namespace CrashHandler
