#include "data/AutosaveQueue.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct NamedSpectrum : Spectrum {
    explicit NamedSpectrum(const QString& name) { name_ = name; }
};

std::shared_ptr<const Spectrum> spectrum(int number) {
    return std::make_shared<NamedSpectrum>(QStringLiteral("Spectrum %1").arg(number));
}

// A writer that records the names it was given, holds every write until opened, and fails the
// write of one name.
class ScriptedWriter {
public:
    explicit ScriptedWriter(QString failing = QString())
        : failing_(std::move(failing)) {}

    AutosaveQueue::Writer writer() {
        return [this](const Spectrum& written, const QString& folder) {
            std::unique_lock<std::mutex> lock(mutex_);
            opened_.wait(lock, [this] { return open_; });
            names_ << written.name();
            SpectrumFile::WriteOutcome outcome;
            outcome.path = folder + QLatin1Char('/') + written.name();
            if (written.name() == failing_) {
                outcome.error = SpectrumFile::ErrorKind::Other;
                outcome.reason = QStringLiteral("No space left on device");
            } else {
                outcome.status = SpectrumFile::WriteOutcome::Status::Written;
            }
            return outcome;
        };
    }
    void open() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    QStringList names() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return names_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    QStringList names_;
    QString failing_;
};

QStringList names(const std::vector<std::weak_ptr<const Spectrum>>& spectra) {
    QStringList list;
    for (const auto& entry : spectra) {
        const auto alive = entry.lock();
        list << (alive ? alive->name() : QStringLiteral("(gone)"));
    }
    return list;
}

constexpr int WAIT_MS = 10000;

} // namespace

// Queuing never waits for the disk: everything queued while the writer is held stays pending,
// then is written in the order it was queued, into the folder it was queued for, each once.
TEST(AutosaveQueue, WritesInOrderWithoutHoldingUpTheCaller) {
    ScriptedWriter scripted;
    AutosaveQueue queue;
    queue.setWriter(scripted.writer());
    std::vector<std::shared_ptr<const Spectrum>> kept;
    for (int i = 1; i <= 5; ++i) {
        kept.push_back(spectrum(i));
        EXPECT_TRUE(queue.enqueue(kept.back(), QStringLiteral("/data")));
    }
    EXPECT_EQ(queue.pending(), 5);
    EXPECT_FALSE(queue.waitForIdle(0));

    scripted.open();
    ASSERT_TRUE(queue.waitForIdle(WAIT_MS));
    EXPECT_EQ(queue.pending(), 0);
    EXPECT_EQ(scripted.names(),
              (QStringList{"Spectrum 1", "Spectrum 2", "Spectrum 3", "Spectrum 4", "Spectrum 5"}));
    EXPECT_FALSE(queue.takeFailure());
}

// A spectrum renamed after it was queued is written as it was when kept.
TEST(AutosaveQueue, WritesTheSpectrumAsItWasWhenQueued) {
    ScriptedWriter scripted;
    AutosaveQueue queue;
    queue.setWriter(scripted.writer());
    auto original = std::make_shared<NamedSpectrum>(QStringLiteral("Before"));
    ASSERT_TRUE(queue.enqueue(original, QStringLiteral("/data")));
    original->setName(QStringLiteral("After"));
    original.reset();
    scripted.open();
    ASSERT_TRUE(queue.waitForIdle(WAIT_MS));
    EXPECT_EQ(scripted.names(), QStringList{"Before"});
}

// The first failed write halts the queue: what was queued after it is not written, what comes
// while halted is refused, and all of it is named in the one failure, which is taken once.
// resume() accepts spectra again.
TEST(AutosaveQueue, AFailureHaltsTheQueueAndIsReportedOnce) {
    ScriptedWriter scripted(QStringLiteral("Spectrum 2"));
    AutosaveQueue queue;
    queue.setWriter(scripted.writer());
    std::atomic<int> failures{0};
    QObject::connect(
        &queue, &AutosaveQueue::failed, &queue, [&failures] { ++failures; }, Qt::DirectConnection);
    std::vector<std::shared_ptr<const Spectrum>> kept;
    for (int i = 1; i <= 4; ++i) {
        kept.push_back(spectrum(i));
        ASSERT_TRUE(queue.enqueue(kept.back(), QStringLiteral("/full")));
    }
    scripted.open();
    ASSERT_TRUE(queue.waitForIdle(WAIT_MS));
    EXPECT_EQ(scripted.names(), (QStringList{"Spectrum 1", "Spectrum 2"}));
    EXPECT_EQ(failures, 1);

    kept.push_back(spectrum(5));
    EXPECT_FALSE(queue.enqueue(kept.back(), QStringLiteral("/full")));
    EXPECT_EQ(queue.pending(), 0);

    const auto failure = queue.takeFailure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->outcome.error, SpectrumFile::ErrorKind::Other);
    EXPECT_EQ(failure->outcome.message(),
              QStringLiteral("/full/Spectrum 2: No space left on device"));
    EXPECT_EQ(names(failure->unwritten),
              (QStringList{"Spectrum 2", "Spectrum 3", "Spectrum 4", "Spectrum 5"}));
    EXPECT_FALSE(queue.takeFailure());
    EXPECT_FALSE(queue.enqueue(spectrum(6), QStringLiteral("/full")));
    EXPECT_FALSE(queue.takeFailure());

    queue.resume();
    kept.push_back(spectrum(7));
    EXPECT_TRUE(queue.enqueue(kept.back(), QStringLiteral("/elsewhere")));
    ASSERT_TRUE(queue.waitForIdle(WAIT_MS));
    EXPECT_EQ(scripted.names().last(), QStringLiteral("Spectrum 7"));
    EXPECT_EQ(failures, 1);
}

// An owner that stops waiting takes the spectra not yet written off the queue, the one in hand
// first: that write is left to finish, nothing else is written, and the queue refuses spectra
// until resumed.
TEST(AutosaveQueue, WithdrawingTakesBackWhatIsNotWrittenYet) {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
    QStringList written;
    AutosaveQueue queue;
    queue.setWriter([&](const Spectrum& spectrum, const QString& folder) {
        std::unique_lock<std::mutex> lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
        written << spectrum.name();
        SpectrumFile::WriteOutcome outcome;
        outcome.path = folder + QLatin1Char('/') + spectrum.name();
        outcome.status = SpectrumFile::WriteOutcome::Status::Written;
        return outcome;
    });
    std::vector<std::shared_ptr<const Spectrum>> kept;
    for (int i = 1; i <= 4; ++i) {
        kept.push_back(spectrum(i));
        ASSERT_TRUE(queue.enqueue(kept.back(), QStringLiteral("/slow")));
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(
            changed.wait_for(lock, std::chrono::milliseconds(WAIT_MS), [&] { return entered; }));
    }
    EXPECT_EQ(names(queue.queued()),
              (QStringList{"Spectrum 1", "Spectrum 2", "Spectrum 3", "Spectrum 4"}));

    EXPECT_EQ(names(queue.withdraw()),
              (QStringList{"Spectrum 1", "Spectrum 2", "Spectrum 3", "Spectrum 4"}));
    EXPECT_EQ(queue.pending(), 1);
    EXPECT_FALSE(queue.enqueue(spectrum(5), QStringLiteral("/slow")));
    {
        const std::lock_guard<std::mutex> lock(mutex);
        open = true;
    }
    changed.notify_all();
    ASSERT_TRUE(queue.waitForIdle(WAIT_MS));
    EXPECT_TRUE(queue.queued().empty());
    EXPECT_FALSE(queue.takeFailure());
    const std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(written, QStringList{"Spectrum 1"});
}
