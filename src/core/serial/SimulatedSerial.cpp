/*
 * Implements the simulated device behind one mutex and one condition variable. write() parses each
 * command, records its name for readLine(), applies settings, and starts or ends an exposure;
 * readLine() turns the recorded name into a reply through answer(). read(), waitForBytes() and
 * inWaiting() call advance(), which turns an exposure whose time has passed into frame bytes in
 * output_. No thread marks that moment, so each waiter computes its own wake-up from
 * frameReadyAt_, and a start or cancel notifies the condition. A cancel counter lets a waiting
 * call tell a cancel that arrived after it began from an earlier one.
 */
#include "SimulatedSerial.h"

#include "numeric/NumberText.h"
#include "protocol/DeviceCommands.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

Q_LOGGING_CATEGORY(lcSimulatedSerial, "models.SimulatedSerial", QtInfoMsg)

// Q_INIT_RESOURCE must be used outside any namespace.
static void initCoreResources() {
    Q_INIT_RESOURCE(core);
}

namespace {

constexpr double pi = 3.14159265358979323846;
// Seconds that read() waits before returning the bytes of a freshly made frame.
constexpr double readOutPauseSeconds = 0.1;
// Standard deviation of the normal noise added to each lamp count; the next constant is the same
// for the Gaussian source.
constexpr double lampNoise = 150.0;
constexpr double gaussianNoise = 250.0;
// Counts are clamped to at most this value, one below the tail word.
constexpr double maxCount = 65534.0;
constexpr quint16 headWord = 65534;
constexpr quint16 tailWord = 65535;

// Pseudo-command name that write() records for a rejected command, so that readLine() answers
// "Invalid Syntax".
const QString invalidSyntax = QStringLiteral("invalidSyntax");

// Writes a diagnostic line to the standard output, as the device's console would.
void printLine(const QString& text) {
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

// `count` evenly spaced values from `first` to `last` inclusive.
std::vector<double> evenlySpaced(double first, double last, int count) {
    // A zero or negative count gives an empty vector, and a count of one gives just `first`; e.g.
    // (-2, 2, 5) gives -2, -1, 0, 1, 2.
    std::vector<double> values(static_cast<size_t>(std::max(count, 0)));
    if (count == 1)
        values[0] = first;
    if (count < 2)
        return values;
    const double step = (last - first) / (count - 1);
    for (int i = 0; i < count; ++i)
        values[static_cast<size_t>(i)] = first + i * step;
    // Set exactly, since first + (count - 1) * step can land slightly off after rounding.
    values.back() = last;
    return values;
}

struct LampTable {
    std::vector<double> x;
    std::vector<double> y;
};

// The lamp spectrum from the compiled-in resource; empty (with an error logged) when it is
// missing or malformed.
LampTable loadLampTable() {
    initCoreResources();
    QFile file(QStringLiteral(":/fluorescent-spectrum"));
    if (!file.open(QIODevice::ReadOnly)) {
        qCCritical(lcSimulatedSerial).noquote() << QStringLiteral("Cannot read the lamp spectrum");
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    const QJsonObject data = document.object().value(QStringLiteral("data")).toObject();
    const QJsonArray xs = data.value(QStringLiteral("x")).toArray();
    const QJsonArray ys = data.value(QStringLiteral("y")).toArray();
    LampTable table;
    // A parse error leaves the arrays empty and so fails the size test; the loop also requires
    // numbers and strictly increasing x, which the interpolation's binary search and division rely
    // on.
    bool valid =
        error.error == QJsonParseError::NoError && xs.size() >= 2 && xs.size() == ys.size();
    for (int i = 0; valid && i < xs.size(); ++i) {
        valid = xs[i].isDouble() && ys[i].isDouble() &&
                (i == 0 || xs[i].toDouble() > xs[i - 1].toDouble());
        table.x.push_back(xs[i].toDouble());
        table.y.push_back(ys[i].toDouble());
    }
    if (!valid) {
        qCCritical(lcSimulatedSerial).noquote() << QStringLiteral("Malformed lamp spectrum");
        return {};
    }
    return table;
}

// Piecewise-linear interpolation of the table, held at the end values outside its range.
std::function<double(double)> makeLightFunction() {
    // Loaded on the first call only and shared by every device through the captured pointer.
    static const auto table = std::make_shared<const LampTable>(loadLampTable());
    return [t = table](double wavelength) {
        if (t->x.empty())
            return 0.0;
        if (wavelength <= t->x.front())
            return t->y.front();
        if (wavelength >= t->x.back())
            return t->y.back();
        // Wavelength lies strictly inside the range here, so i is between 1 and size - 1; e.g. x =
        // {400, 500}, y = {10, 30} at 450 gives i = 1, fraction 0.5, result 20.
        const auto upper = std::upper_bound(t->x.begin(), t->x.end(), wavelength);
        const auto i = static_cast<size_t>(upper - t->x.begin());
        const double x0 = t->x[i - 1];
        const double x1 = t->x[i];
        const double fraction = (wavelength - x0) / (x1 - x0);
        return t->y[i - 1] + fraction * (t->y[i] - t->y[i - 1]);
    };
}

// Low byte first: a word 0x1234 is appended as 0x34, then 0x12.
void appendWord(QByteArray& bytes, quint16 word) {
    bytes.append(static_cast<char>(word & 0xFF));
    bytes.append(static_cast<char>(word >> 8));
}

} // namespace

SimulatedSerial::Clock::time_point SimulatedSerial::deadlineAfter(double seconds) {
    // The negated test also catches NaN; a limit above 1e9 seconds counts as none.
    if (!(seconds >= 0.0) || std::isinf(seconds) || seconds > 1e9)
        return noDeadline;
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

SimulatedSerial::SimulatedSerial(const QString& port, std::optional<quint32> seed)
    : random_(seed ? *seed : std::random_device{}())
    , light_func(makeLightFunction()) {
    state_.port = port;
}

SimulatedSerial::State SimulatedSerial::state() const {
    std::lock_guard lock(mutex_);
    State copy = state_;
    // An exposure whose time has passed is over, whether or not its frame has been collected.
    copy.reading = state_.reading && Clock::now() < frameReadyAt_;
    return copy;
}

void SimulatedSerial::setPlotType(const QString& plotType) {
    std::lock_guard lock(mutex_);
    state_.plot_type = plotType;
}

void SimulatedSerial::open() {
    std::lock_guard lock(mutex_);
    state_.is_open = true;
}

QString SimulatedSerial::toString() const {
    return QStringLiteral("Dummy Serial Device.");
}

double SimulatedSerial::lightAt(double wavelength) const {
    return light_func(wavelength);
}

QString SimulatedSerial::portName() const {
    std::lock_guard lock(mutex_);
    return state_.port;
}

bool SimulatedSerial::isOpen() const {
    std::lock_guard lock(mutex_);
    return state_.is_open;
}

void SimulatedSerial::close() {
    std::lock_guard lock(mutex_);
    state_.is_open = false;
}

QString SimulatedSerial::itimeText() const {
    // Integer form until a set command stores a value, so the default 1000 reads back as "1000".
    if (itimeIsFloat_)
        return NumberText::format(state_.itime);
    return QString::number(static_cast<qint64>(state_.itime));
}

std::optional<QByteArray> SimulatedSerial::answer(const QString& name) const {
    // A reply has the form "<itime:1000>".
    auto reply = [](const QString& key, const QString& value) {
        return (QStringLiteral("<") + key + QLatin1Char(':') + value + QLatin1Char('>')).toUtf8();
    };
    const double polys[6] = {state_.poly0, state_.poly1, state_.poly2,
                             state_.poly3, state_.poly4, state_.poly5};

    if (name == invalidSyntax)
        return QByteArray("Invalid Syntax");
    // These commands have an empty answer, which readLine() returns without reporting an unknown
    // command.
    if (name == QStringLiteral("read") || name == QStringLiteral("ext") ||
        name == QStringLiteral("cancel"))
        return QByteArray();
    if (name == QStringLiteral("itime") || name == QStringLiteral("itime?"))
        return reply(QStringLiteral("itime"), itimeText());
    if (name == QStringLiteral("preflush?"))
        return reply(QStringLiteral("preflush"), QString::number(state_.preflush));
    for (int i = 0; i < 6; ++i) {
        const QString poly = QStringLiteral("poly%1").arg(i);
        if (name == poly || name == poly + QLatin1Char('?'))
            return reply(poly, NumberText::format(polys[i]));
    }
    if (name == QStringLiteral("startpixel?"))
        return reply(QStringLiteral("startpixel"), QString::number(state_.start_pixel));
    if (name == QStringLiteral("endpixel?"))
        return reply(QStringLiteral("endpixel"), QString::number(state_.end_pixel));
    if (name == QStringLiteral("wavs?")) {
        QStringList texts;
        // One wavelength per pixel from start to end pixel: the defaults 0 and 3693 give 3694
        // values, joined by ", " and not wrapped in angle brackets.
        for (double wavelength :
             evenlySpaced(340.0, 778.0, state_.end_pixel - state_.start_pixel + 1))
            texts << NumberText::format(wavelength);
        return texts.join(QStringLiteral(", ")).toUtf8();
    }
    return std::nullopt;
}

bool SimulatedSerial::applySetting(const QString& name, const QString& value) {
    const bool isItime = name == QStringLiteral("itime");
    const bool isPoly = name.size() == 5 && name.startsWith(QStringLiteral("poly")) &&
                        name[4] >= QLatin1Char('0') && name[4] <= QLatin1Char('5');
    // Any other set command, including read, ext and roll, is accepted without changing a field.
    if (!isItime && !isPoly)
        return true;
    const std::optional<double> number = NumberText::parseDouble(value);
    if (!number)
        return false;
    if (isItime) {
        state_.itime = *number;
        itimeIsFloat_ = true;
        return true;
    }
    double* polys[6] = {&state_.poly0, &state_.poly1, &state_.poly2,
                        &state_.poly3, &state_.poly4, &state_.poly5};
    *polys[name[4].unicode() - '0'] = *number;
    return true;
}

void SimulatedSerial::startExposure() {
    // A start command while exposing neither restarts the timer nor queues a second frame.
    if (state_.reading)
        return; // an exposure is under way already
    // A zero, negative or NaN time becomes 1 µs, which reads back in integer form.
    if (!(state_.itime > 0)) {
        state_.itime = 1;
        itimeIsFloat_ = false;
    }
    state_.reading = true;
    // Microseconds to seconds: the default 1000 gives an exposure of 1 ms.
    const std::chrono::duration<double> exposure(state_.itime / 1e6);
    frameReadyAt_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(exposure);
}

void SimulatedSerial::endExposure() {
    state_.reading = false;
    // Each waiting read or wait compares this counter with the value it saw on entry and returns
    // once it differs.
    ++cancelGeneration_;
    changed_.notify_all();
}

void SimulatedSerial::advance() {
    // Clearing reading makes a frame at most once per exposure; frames append, so unread ones
    // accumulate.
    if (state_.reading && Clock::now() >= frameReadyAt_) {
        state_.reading = false;
        output_.append(makeFrame());
        pauseOwed_ = true;
    }
}

QByteArray SimulatedSerial::makeFrame() {
    const int pixels = std::max(state_.pixels, 0);
    std::vector<double> values;
    // Any plot type other than this text selects the Gaussian source.
    if (state_.plot_type == QLatin1String(FLUORESCENT_LIGHT)) {
        std::normal_distribution<double> noise(0.0, lampNoise);
        for (double wavelength : evenlySpaced(340.0, 778.0, pixels))
            values.push_back(0.01 * state_.itime * light_func(wavelength) + noise(random_));
    } else {
        std::normal_distribution<double> noise(0.0, gaussianNoise);
        // With itime 1000 the amplitude is 1e6 / sqrt(100π) ≈ 56419, the peak at x = 0 before
        // noise.
        const double amplitude = 0.001 * state_.itime * 1e6 / std::sqrt(2.0 * pi * 50.0);
        for (double x : evenlySpaced(-2.0, 2.0, pixels))
            values.push_back(amplitude * std::exp(-25.0 * x * x) + noise(random_));
    }

    QByteArray frame;
    // Head, one word per pixel, tail: 3694 pixels give 7392 bytes.
    frame.reserve(2 * (pixels + 2));
    appendWord(frame, headWord);
    for (double value : values) {
        // Negative noise is clipped to 0 before rounding to the nearest count.
        const double clipped = std::clamp(value, 0.0, maxCount);
        appendWord(frame, static_cast<quint16>(std::lround(clipped)));
    }
    appendWord(frame, tailWord);
    return frame;
}

void SimulatedSerial::waitForChange(std::unique_lock<std::mutex>& lock, Clock::time_point until,
                                    const std::atomic<bool>* stop) {
    // Waking at the end of the exposure lets the caller's advance() notice the frame, since
    // nothing else signals it.
    if (state_.reading && frameReadyAt_ < until)
        until = frameReadyAt_;
    // Polls the stop flag at least every 10 ms; a stop is not signalled on the condition.
    if (stop)
        until = std::min(until, Clock::now() + std::chrono::milliseconds(10));
    if (until == noDeadline)
        changed_.wait(lock);
    else
        changed_.wait_until(lock, until);
}

qint64 SimulatedSerial::write(const QByteArray& data) {
    std::lock_guard lock(mutex_);
    const QString text = QString::fromUtf8(data);
    const auto parsed = DeviceCommands::getNameValue(text);
    // Any text holding '?' is a query; its name is recorded only when it parses without a value.
    if (text.contains(QLatin1Char('?'))) {
        // A query; the sensitivity query "<corr@N?>" does not parse and leaves no name.
        state_.last_command =
            parsed && !parsed->hasValue ? std::optional<QString>(parsed->name) : std::nullopt;
    } else if (text.contains(QLatin1Char(':')) && parsed && parsed->hasValue) {
        state_.last_command = parsed->name;
        state_.command_value = parsed->value;
        // A non-numeric value replaces the recorded name so that readLine() answers "Invalid
        // Syntax"; command_value still holds the text.
        if (!applySetting(parsed->name, parsed->value)) {
            state_.last_command = invalidSyntax;
        } else if (parsed->name == QStringLiteral("read") ||
                   parsed->name == QStringLiteral("ext") ||
                   parsed->name == QStringLiteral("roll")) {
            startExposure();
            // A waiter already asleep computed its wake-up before this exposure existed; the
            // notify makes it recompute from frameReadyAt_, without which a wait with no deadline
            // would sleep past the frame.
            changed_.notify_all();
        }
    } else if (text == QStringLiteral("x")) {
        // Only the exact text "x" stops; it is recorded as "cancel", whose answer is empty.
        state_.last_command = QStringLiteral("cancel");
        endExposure();
    } else {
        state_.last_command = invalidSyntax;
    }
    // Every byte counts as written, whatever the command's outcome.
    return data.size();
}

QByteArray SimulatedSerial::readLine() {
    std::lock_guard lock(mutex_);
    // The recorded name is kept, so calling readLine() again gives the same reply.
    const QString name = state_.last_command.value_or(QString());
    const std::optional<QByteArray> reply =
        state_.last_command ? answer(name) : std::optional<QByteArray>();
    if (!reply) {
        // Before any recognised command the name is empty.
        printLine(QStringLiteral("key error: Cannot find function for simulated command: ") + name);
        return {};
    }
    return *reply;
}

QByteArray SimulatedSerial::read(qint64 size) {
    // Checked before locking; a zero or negative even size returns nothing below.
    if (size % 2 != 0) {
        printLine(QStringLiteral("Invalid size"));
        return {};
    }
    std::unique_lock lock(mutex_);
    if (size <= 0)
        return {};
    // Only a cancel arriving after this point ends the read early.
    const quint64 generation = cancelGeneration_;
    const Clock::time_point deadline =
        deadlineAfter(state_.timeout.value_or(std::numeric_limits<double>::infinity()));
    for (;;) {
        advance();
        // On a cancel or timeout the loop ends with what is there, possibly part of a frame or
        // nothing.
        if (output_.size() >= size || cancelGeneration_ != generation)
            break;
        if (Clock::now() >= deadline)
            break;
        waitForChange(lock, deadline, nullptr);
    }
    // The read-out pause of a fresh frame, paid by the read that collects it; never beyond the
    // read time limit, and ended early by a cancel.
    if (pauseOwed_ && !output_.isEmpty() && cancelGeneration_ == generation) {
        // Cleared first, so each frame costs one pause however many reads collect it.
        pauseOwed_ = false;
        auto pauseEnd = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(readOutPauseSeconds));
        pauseEnd = std::min(pauseEnd, deadline);
        // The wait releases the mutex, so writes and cancels proceed meanwhile, and the predicate
        // ends the pause at a cancel; e.g. itime 1000 and a 1 s limit return about 0.1 s after the
        // 1 ms exposure.
        changed_.wait_until(lock, pauseEnd, [&] { return cancelGeneration_ != generation; });
    }
    // At most `size` bytes are taken; the rest waits for the next read.
    const int count = static_cast<int>(std::min<qint64>(size, output_.size()));
    QByteArray bytes = output_.left(count);
    output_.remove(0, count);
    return bytes;
}

qint64 SimulatedSerial::inWaiting() {
    std::lock_guard lock(mutex_);
    advance();
    return output_.size();
}

SerialPort::WaitResult SimulatedSerial::waitForBytes(qint64 count, double timeoutSeconds,
                                                     const std::atomic<bool>* stop) {
    std::unique_lock lock(mutex_);
    const quint64 generation = cancelGeneration_;
    const Clock::time_point deadline = deadlineAfter(timeoutSeconds);
    for (;;) {
        // A cancel wins over a stop, and both over bytes already waiting; a count of zero or less
        // is Ready at once.
        if (cancelGeneration_ != generation)
            return WaitResult::Cancelled;
        if (stop && stop->load())
            return WaitResult::Stopped;
        advance();
        if (output_.size() >= count)
            return WaitResult::Ready;
        if (Clock::now() >= deadline)
            return WaitResult::TimedOut;
        waitForChange(lock, deadline, stop);
    }
}

double SimulatedSerial::timeout() const {
    std::lock_guard lock(mutex_);
    // No stored limit is reported as infinity.
    return state_.timeout.value_or(std::numeric_limits<double>::infinity());
}

void SimulatedSerial::setTimeout(double seconds) {
    std::lock_guard lock(mutex_);
    // A negative, NaN or infinite value clears the limit.
    if (seconds >= 0.0 && !std::isinf(seconds))
        state_.timeout = seconds;
    else
        state_.timeout.reset();
}

void SimulatedSerial::cancelRead() {
    std::lock_guard lock(mutex_);
    // Ends the exposure without a frame; frame bytes already in output_ stay readable.
    endExposure();
}

void SimulatedSerial::resetInputBuffer() {
    std::lock_guard lock(mutex_);
    // A running exposure is not ended and still yields its frame; the owed pause goes with the
    // dropped bytes.
    output_.clear();
    pauseOwed_ = false;
}

// Writes take effect at once and nothing is queued, so there is nothing to drop.
void SimulatedSerial::resetOutputBuffer() {}
