// A program that opens a log file, installs the fatal-signal handler and then dies of the signal
// named on its command line, so tests can check what the log keeps of a crash.
#include "app/CrashHandler.h"
#include "app/LogFile.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <csignal>
#include <cstring>

Q_LOGGING_CATEGORY(lcProbe, "tests.CrashProbe", QtInfoMsg)

extern "C" __attribute__((noinline, cold)) void crashHere(const char* how) {
    if (std::strcmp(how, "abort") == 0)
        std::abort();
    std::raise(SIGSEGV);
    asm volatile("" ::: "memory"); // no tail call: keeps this frame on the stack
}

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    LogFile::open(QString::fromLocal8Bit(argv[1]));
    CrashHandler::install();
    qCInfo(lcProbe).noquote() << "about to crash";
    crashHere(argv[2]);
    return 0;
}
