#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

// Turns Ctrl+C (SIGINT) and SIGTERM into a Qt signal on the thread that created the watcher. The
// signal handler only writes one byte into a pipe (the self-pipe trick); a socket notifier on the
// pipe's other end emits `interrupted` from the event loop. While the watcher exists the two
// signals no longer end the process; the destructor puts the previous handlers back.
//
// One watcher at a time.
class InterruptWatcher : public QObject {
    Q_OBJECT

public:
    explicit InterruptWatcher(QObject* parent = nullptr);
    ~InterruptWatcher() override;

    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    // Whether a signal has arrived since the watcher was made (also before the event loop ran).
    bool wasInterrupted() const;

signals:
    void interrupted();

private:
    static void handleSignal(int number);
    void drain();

    QSocketNotifier* notifier_ = nullptr;
    int readFd_ = -1;
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
};
