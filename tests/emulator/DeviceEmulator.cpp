/*
 * Emulates a spectrometer on a pseudo-terminal, driven by a loop in run() that ppolls the terminal
 * master and a control channel on stdin. Client bytes collect in input_, where parseInput cuts out
 * <...> commands and 'x' stop bytes. handleCommand answers queries and settings through answer()
 * and schedule(), which keep scheduled_ sorted by due time. sendDue moves due items into output_,
 * and flushOutput writes what the terminal accepts, using frameEnds_ byte offsets to count frames
 * actually written. Control lines from stdin inject faults, triggers, silences and vanishing or
 * reappearing, and each gets one reply line on stdout.
 */
#include "DeviceEmulator.h"

#include "numeric/LampLibrary.h"
#include "numeric/NumberText.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <tuple>
#include <unistd.h>

namespace {

// Unterminated input longer than this after a '<' is discarded, so a stray '<' cannot make input_
// grow without limit.
constexpr int maxCommandLength = 65536;

// Raw mode, with reads returning as soon as one byte is present (VMIN 1, VTIME 0). If tcgetattr
// fails the settings are left as they were.
void makeRaw(int fd) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        return;
    ::cfmakeraw(&settings);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &settings);
}

// With O_NONBLOCK, the read and write loops stop at EAGAIN instead of stalling run(). fcntl
// failures are ignored.
void setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// The message takes the current errno, so this must be called straight after the failing call.
std::runtime_error systemError(const char* what) {
    return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

} // namespace

// powerOnItimeUs_ keeps the starting integration time so that "reappear" can restore it after
// itime commands have changed options_.itimeUs.
DeviceEmulator::DeviceEmulator(EmulatorOptions options)
    : options_(std::move(options))
    , vanishAfterFrames_(options_.vanishAfterFrames)
    , powerOnItimeUs_(options_.itimeUs) {
    // Plain settings that queries echo and set commands overwrite; serialno is answered but
    // refused by the set path.
    settings_ = {{QStringLiteral("preflush"), QStringLiteral("1")},
                 {QStringLiteral("gain"), QStringLiteral("1")},
                 {QStringLiteral("offset"), QStringLiteral("0")},
                 {QStringLiteral("debounce"), QStringLiteral("0")},
                 {QStringLiteral("d1out"), QStringLiteral("0")},
                 {QStringLiteral("d2out"), QStringLiteral("0")},
                 {QStringLiteral("serialno"), options_.serial},
                 {QStringLiteral("led"), QStringLiteral("0")},
                 {QStringLiteral("resetscale"), QStringLiteral("0")}};
    rebuildFrames();
}

DeviceEmulator::~DeviceEmulator() {
    closeTerminal();
}

// Pixel count is end - start + 1, so startpixel and endpixel changes must call this. Light and
// lamp lines are applied to each new builder. lampLines throws if the lamp table cannot be read,
// which propagates out of the constructor.
void DeviceEmulator::rebuildFrames() {
    frames_ = std::make_unique<FrameBuilder>(options_.endPixel - options_.startPixel + 1,
                                             options_.baseline, options_.amplitude, options_.noise,
                                             options_.seed);
    frames_->setLight(options_.light);
    if (!options_.lampFile.isEmpty())
        frames_->setLines(lampLines());
}

// Diagnostics go to stderr and only with verbose, keeping stdout for control replies.
void DeviceEmulator::log(const QString& text) const {
    if (!options_.verbose)
        return;
    const QByteArray line = "emulator: " + text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
}

// Flushed at once so the controlling process gets each reply line without waiting for the buffer
// to fill.
void DeviceEmulator::reply(const QString& text) {
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

// Closing any previous pair first also drops all queued input, output and scheduled items. Returns
// the slave path clients should open.
QString DeviceEmulator::openTerminal() {
    closeTerminal();
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0)
        throw systemError("posix_openpt");
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        throw systemError("grantpt/unlockpt");
    char path[256] = {};
    if (::ptsname_r(master_, path, sizeof path) != 0)
        throw systemError("ptsname_r");
    slavePath_ = QString::fromLocal8Bit(path);
    slave_ = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (slave_ < 0)
        throw systemError("open slave");
    // Raw on both sides: no echo, no line editing, no CR/LF translation, before any client opens.
    makeRaw(slave_);
    makeRaw(master_);
    // Nonblocking master, so readTerminal and flushOutput loops end at EAGAIN.
    setNonBlocking(master_);
    vanished_ = false;

    // The link is removed and recreated on each open, so after "reappear" it points at the new
    // slave path.
    if (!options_.link.isEmpty()) {
        const QByteArray link = QFile::encodeName(options_.link);
        ::unlink(link.constData());
        if (::symlink(path, link.constData()) != 0)
            throw systemError("symlink");
    }
    log(QStringLiteral("terminal %1").arg(slavePath_));
    return slavePath_;
}

// Resets descriptors and all per-connection state. Counters such as framesSent_, commands_ and
// stops_ survive a vanish.
void DeviceEmulator::closeTerminal() {
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
    master_ = -1;
    slave_ = -1;
    input_.clear();
    output_.clear();
    frameEnds_.clear();
    bytesQueued_ = 0;
    bytesWritten_ = 0;
    scheduled_.clear();
    externalArmed_ = false;
}

// Each pass waits on stdin (while control is open) and the master, asking for POLLOUT only when
// output is waiting. The timeout is set by the earliest scheduled item, and an fd of -1 makes
// ppoll skip that entry.
int DeviceEmulator::run() {
    while (!quit_) {
        pollfd fds[2] = {{-1, 0, 0}, {-1, 0, 0}};
        if (controlOpen_)
            fds[0] = {STDIN_FILENO, POLLIN, 0};
        if (master_ >= 0)
            fds[1] = {master_, static_cast<short>(POLLIN | (output_.empty() ? 0 : POLLOUT)), 0};

        timespec ts{};
        const timespec* limit = nullptr;
        if (!scheduled_.empty()) {
            // Overdue items give a zero timeout, so ppoll returns at once and sendDue sends them.
            auto left = scheduled_.front().due - Clock::now();
            if (left < Clock::duration::zero())
                left = Clock::duration::zero();
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
            ts.tv_sec = static_cast<time_t>(seconds.count());
            ts.tv_nsec = static_cast<long>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count());
            limit = &ts;
        }
        if (!controlOpen_ && master_ < 0 && !limit)
            break; // nothing can ever happen again
        const int ready = ::ppoll(fds, 2, limit, nullptr);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            std::perror("emulator: poll");
            return 1;
        }
        // Per pass: parse client input, queue due items, write, then handle control. master_ is
        // rechecked because a command can close the terminal.
        if (fds[1].fd >= 0 && (fds[1].revents & POLLIN))
            readTerminal();
        sendDue();
        if (master_ >= 0 && !output_.empty())
            flushOutput();
        if (fds[0].fd >= 0 && fds[0].revents != 0)
            readControl();
        // With exitOnStdinEof the emulator ends as soon as the controlling process closes stdin.
        if (!controlOpen_ && options_.exitOnStdinEof)
            break;
    }
    return 0;
}

// Drains everything readable before parsing; a command split across reads is joined in input_. EOF
// and errors other than EINTR end the loop.
void DeviceEmulator::readTerminal() {
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(master_, chunk, sizeof chunk);
        if (got > 0) {
            input_.append(chunk, static_cast<int>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        break; // EAGAIN, or nothing more to read
    }
    parseInput();
}

// Consumes commands and stop bytes from the front of input_ and keeps an unfinished "<..." for the
// next read. Example: "ab<it<device?>x" logs a and b as ignored, handles "device?" because the
// later '<' restarts the command, then stops.
void DeviceEmulator::parseInput() {
    int pos = 0;
    while (pos < input_.size()) {
        const char c = input_[pos];
        if (c == '<') {
            const int close = input_.indexOf('>', pos + 1);
            if (close < 0) {
                if (input_.size() - pos > maxCommandLength)
                    pos = input_.size(); // not a command of this device: drop it
                break;
            }
            // A later "<" before the ">" starts the command anew.
            const int reopen = input_.lastIndexOf('<', close);
            // A pending vanish takes effect before the next command or stop, which therefore goes
            // unanswered. The return skips the remove because closeTerminal already cleared
            // input_.
            if (vanishIfDue())
                return;
            handleCommand(input_.mid(reopen + 1, close - reopen - 1));
            pos = close + 1;
            // closeTerminal has already cleared input_, so nothing is left to remove.
            if (quit_ || master_ < 0)
                return;
            continue;
        }
        if (c == 'x') {
            if (vanishIfDue())
                return;
            handleStop();
        } else if (c != '\r' && c != '\n' && c != ' ')
            log(QStringLiteral("ignored byte %1").arg(static_cast<int>(static_cast<uchar>(c))));
        ++pos;
    }
    // Removes only what was consumed; a partial command stays at the front.
    input_.remove(0, pos);
}

// Cancels every scheduled frame and disarms the trigger, while scheduled text answers still go
// out. Bytes already in output_ are not recalled.
void DeviceEmulator::handleStop() {
    ++stops_;
    externalArmed_ = false;
    scheduled_.erase(std::remove_if(scheduled_.begin(), scheduled_.end(),
                                    [](const Scheduled& item) { return item.isFrame; }),
                     scheduled_.end());
    log(QStringLiteral("stop"));
}

// Silence is matched on the lower-case name without '?' or ':', covering both the query and the
// set form. Answers are due after delayMs and end in CRLF or LF as currently set.
void DeviceEmulator::answer(const QString& name, const QString& text) {
    if (options_.silent.contains(name)) {
        log(QStringLiteral("silent: %1").arg(name));
        return;
    }
    QByteArray line = text.toUtf8();
    line += options_.crlf ? "\r\n" : "\n";
    schedule(line, false, Clock::now() + std::chrono::milliseconds(options_.delayMs));
}

// upper_bound places the item after all items due earlier or at the same time with a smaller
// order, so simultaneous items leave in the order they were scheduled.
void DeviceEmulator::schedule(QByteArray bytes, bool isFrame, Clock::time_point due) {
    Scheduled item{due, scheduleOrder_++, std::move(bytes), isFrame};
    const auto at = std::upper_bound(
        scheduled_.begin(), scheduled_.end(), item, [](const Scheduled& a, const Scheduled& b) {
            return a.due < b.due || (a.due == b.due && a.order < b.order);
        });
    scheduled_.insert(at, std::move(item));
}

// A fault is off when missing or 0. A positive count is used up one frame at a time, and a
// negative count ("all") never runs out. Hang returns before framesBuilt_ is incremented.
std::optional<QByteArray> DeviceEmulator::nextFrame() {
    auto take = [this](FrameFault fault) {
        auto it = options_.faults.find(fault);
        if (it == options_.faults.end() || it.value() == 0)
            return false;
        if (it.value() > 0)
            --it.value();
        return true;
    };
    if (take(FrameFault::Hang)) {
        log(QStringLiteral("fault: hang"));
        return std::nullopt;
    }
    // putWord overwrites one 16-bit word in place, low byte first.
    QByteArray frame = frames_->frame(framesBuilt_++, options_.itimeUs);
    auto putWord = [&frame](int wordIndex, quint16 word) {
        frame[2 * wordIndex] = static_cast<char>(word & 0xFF);
        frame[2 * wordIndex + 1] = static_cast<char>(word >> 8);
    };
    if (take(FrameFault::BadHead))
        putWord(0, 65533);
    if (take(FrameFault::BadTail))
        putWord(frame.size() / 2 - 1, 65534);
    // Faults combine: with short-frame and odd-bytes both active, three bytes are removed.
    if (take(FrameFault::ShortFrame))
        frame.chop(2);
    if (take(FrameFault::OddBytes))
        frame.chop(1);
    return frame;
}

// Due after the exposure plus the answer delay. A hung frame schedules nothing, so the client's
// read runs into its time limit.
void DeviceEmulator::scheduleFrame(qint64 exposureUs) {
    std::optional<QByteArray> frame = nextFrame();
    if (!frame)
        return;
    const auto due = Clock::now() + std::chrono::microseconds(exposureUs) +
                     std::chrono::milliseconds(options_.delayMs);
    schedule(std::move(*frame), true, due);
}

// Items due while no terminal is open are dropped. frameEnds_ records the running byte total at
// each frame's end: a 22-byte answer followed by a 7392-byte frame gives an end of 7414.
void DeviceEmulator::sendDue() {
    const auto now = Clock::now();
    while (!scheduled_.empty() && scheduled_.front().due <= now) {
        Scheduled item = std::move(scheduled_.front());
        scheduled_.erase(scheduled_.begin());
        if (master_ < 0)
            continue;
        output_.append(item.bytes.constData(), static_cast<size_t>(item.bytes.size()));
        bytesQueued_ += item.bytes.size();
        if (item.isFrame)
            frameEnds_.push_back(bytesQueued_);
    }
}

// A partial write leaves the rest for the next POLLOUT. A frame counts as sent only once
// bytesWritten_ reaches its recorded end; for an end of 7414, 7000 bytes written is not yet
// enough.
void DeviceEmulator::flushOutput() {
    while (!output_.empty()) {
        const ssize_t written = ::write(master_, output_.data(), output_.size());
        if (written > 0) {
            output_.erase(0, static_cast<size_t>(written));
            bytesWritten_ += written;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        break; // the terminal's buffer is full: wait for POLLOUT
    }
    while (!frameEnds_.empty() && frameEnds_.front() <= bytesWritten_) {
        frameEnds_.pop_front();
        afterFrameSent();
    }
}

void DeviceEmulator::afterFrameSent() {
    ++framesSent_;
    // Closing the terminal now would throw away the frame still on its way to the client, so
    // the device goes at the next command instead.
    if (vanishAfterFrames_ > 0 && --vanishAfterFrames_ == 0) {
        // -1 stops the countdown from firing again until a "vanish N" control sets it anew.
        vanishAfterFrames_ = -1;
        vanishPending_ = true;
    }
}

// Carries out a vanish left pending by afterFrameSent. It runs before each command or stop byte,
// so the port goes when the client next speaks.
bool DeviceEmulator::vanishIfDue() {
    if (!vanishPending_)
        return false;
    log(QStringLiteral("vanishing after %1 frames").arg(framesSent_));
    vanishPending_ = false;
    closeTerminal();
    vanished_ = true;
    return true;
}

// With a calibration, Horner's rule from the highest coefficient gives c0 + c1*i + c2*i^2 + ...
// Otherwise t runs from 0 to 1 across the pixels: for 3694 pixels, i=0 gives 320 and i=3693 gives
// 320+690+40 = 1050.
double DeviceEmulator::answeredWavelength(double i) const {
    if (!options_.wavelengthCalibration.empty()) {
        double value = 0.0;
        for (auto it = options_.wavelengthCalibration.crbegin();
             it != options_.wavelengthCalibration.crend(); ++it)
            value = value * i + *it;
        return value;
    }
    // A smooth quadratic calibration from 320 nm to 1050 nm over the pixel range.
    const int pixels = options_.endPixel - options_.startPixel + 1;
    const double t = pixels > 1 ? i / (pixels - 1) : 0.0;
    return 320.0 + 690.0 * t + 40.0 * t * t;
}

// Places the lamp table's lines on pixels using lampCalibration, or the answered wavelength curve
// when that is empty. Throws std::runtime_error when the file cannot be opened or parsed.
std::vector<FrameBuilder::Line> DeviceEmulator::lampLines() const {
    QFile file(options_.lampFile);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the lamp table " + options_.lampFile.toStdString());
    QString error;
    const auto lamp =
        LampLibrary::parse(QStringLiteral("lamp"), QStringLiteral("lamp"), file.readAll(), &error);
    if (!lamp)
        throw std::runtime_error("the lamp table does not read: " + error.toStdString());
    const int pixels = options_.endPixel - options_.startPixel + 1;
    const std::vector<double>& c = options_.lampCalibration;
    const auto truth = [&](double i) {
        if (c.empty())
            return answeredWavelength(i);
        double value = 0.0;
        for (auto it = c.crbegin(); it != c.crend(); ++it)
            value = value * i + *it;
        return value;
    };
    return FrameBuilder::lampLines(lamp->lines, truth, pixels, options_.amplitude,
                                   options_.lineWidthMin, options_.lineWidthMax);
}

// A non-negative wavelengthCount overrides the pixel count, so the list length may differ from the
// range. zeroWavelengths answers "0.0" for each entry. Entries have four decimals and are joined
// by commas, with no angle brackets.
QString DeviceEmulator::wavelengthAnswer() const {
    const int pixels = options_.endPixel - options_.startPixel + 1;
    const int count = options_.wavelengthCount >= 0 ? options_.wavelengthCount : pixels;
    QStringList numbers;
    numbers.reserve(count);
    for (int i = 0; i < count; ++i) {
        if (options_.zeroWavelengths) {
            numbers << QStringLiteral("0.0");
            continue;
        }
        numbers << QString::number(answeredWavelength(i), 'f', 4);
    }
    return numbers.join(QLatin1Char(','));
}

// Counts every command, including ones that vanish or are silenced. Queries end in '?', set
// commands are NAME:VALUE, and names are lower-cased while values are kept. Anything unrecognised
// is answered with the Unknown command line.
void DeviceEmulator::handleCommand(const QByteArray& raw) {
    ++commands_;
    const QString text = QString::fromUtf8(raw).trimmed();
    // Matches on a prefix of the lower-cased text and fires once; the matching command gets no
    // answer.
    if (!vanishAtCommand_.isEmpty() && text.toLower().startsWith(vanishAtCommand_)) {
        log(QStringLiteral("vanishing at <%1>").arg(text));
        vanishAtCommand_.clear();
        closeTerminal();
        vanished_ = true;
        vanishPending_ = false;
        return;
    }
    log(QStringLiteral("command <%1>").arg(text));
    const QString unknown = QStringLiteral("Unknown command: <%1>").arg(text);

    if (text.endsWith(QLatin1Char('?'))) {
        const QString name = text.chopped(1).toLower();
        // "silent NAME?" silences the query alone, its set command still answered.
        if (options_.silent.contains(name + QLatin1Char('?'))) {
            log(QStringLiteral("silent: %1?").arg(name));
            return;
        }
        if (name == QStringLiteral("device"))
            return answer(name, QLatin1Char('<') + options_.name + QLatin1Char('>'));
        if (name == QStringLiteral("startpixel"))
            return answer(name, QStringLiteral("<startpixel:%1>").arg(options_.startPixel));
        if (name == QStringLiteral("endpixel"))
            return answer(name, QStringLiteral("<endpixel:%1>").arg(options_.endPixel));
        if (name == QStringLiteral("wavs"))
            return answer(name, wavelengthAnswer());
        if (name == QStringLiteral("itime"))
            return answer(name, QStringLiteral("<itime:%1>").arg(options_.itimeUs));
        // poly0 through poly5 answer the stored coefficients; other poly names fall through to
        // settings_ and then to Unknown.
        if (name.size() == 5 && name.startsWith(QStringLiteral("poly")) &&
            name[4] >= QLatin1Char('0') && name[4] <= QLatin1Char('5'))
            return answer(name, QStringLiteral("<%1:%2>").arg(
                                    name, NumberText::format(polys_[name[4].unicode() - '0'])));
        if (name.startsWith(QStringLiteral("corr@"))) {
            const auto wavelength = NumberText::parseDouble(name.mid(5));
            if (!wavelength)
                return answer(name, unknown);
            // A smooth sensitivity curve, highest in the middle of the range.
            const double x = (*wavelength - 600.0) / 220.0;
            const double factor = 0.6 + 0.4 * std::exp(-x * x);
            return answer(name,
                          QStringLiteral("<%1:%2>").arg(name, QString::number(factor, 'g', 6)));
        }
        if (settings_.contains(name))
            return answer(name, QStringLiteral("<%1:%2>").arg(name, settings_.value(name)));
        return answer(name, unknown);
    }

    const int colon = text.indexOf(QLatin1Char(':'));
    // Text with neither '?' nor ':' is unknown.
    if (colon < 0)
        return answer(text.toLower(), unknown);
    const QString name = text.left(colon).toLower();
    const QString value = text.mid(colon + 1).trimmed();
    // "silent NAME:" silences the set command alone, its query still answered.
    if (options_.silent.contains(name + QLatin1Char(':'))) {
        log(QStringLiteral("silent: %1:").arg(name));
        return;
    }

    // read and roll ignore their value and schedule one frame at the current integration time.
    if (name == QStringLiteral("read") || name == QStringLiteral("roll"))
        return scheduleFrame(options_.itimeUs);
    if (name == QStringLiteral("ext")) {
        // Any value other than exactly "0" arms the trigger; the "trigger" control fires it.
        externalArmed_ = value != QStringLiteral("0");
        return;
    }
    if (name == QStringLiteral("itime")) {
        const auto number = NumberText::parseDouble(value);
        // !(x >= 0) also rejects NaN. Accepted values are rounded and clamped to the limits, so
        // <itime:100000.0> answers <itime:100000>.
        if (!number || !(*number >= 0.0) || *number > 1e12)
            return answer(name, unknown);
        options_.itimeUs =
            std::clamp<qint64>(std::llround(*number), options_.itimeMinUs, options_.itimeMaxUs);
        return answer(name, QStringLiteral("<itime:%1>").arg(options_.itimeUs));
    }
    if (name.size() == 5 && name.startsWith(QStringLiteral("poly")) &&
        name[4] >= QLatin1Char('0') && name[4] <= QLatin1Char('5')) {
        const auto number = NumberText::parseDouble(value);
        if (!number)
            return answer(name, unknown);
        polys_[name[4].unicode() - '0'] = *number;
        return answer(name, QStringLiteral("<%1:%2>").arg(name, NumberText::format(*number)));
    }
    if (name == QStringLiteral("resetwavcal")) {
        std::fill(std::begin(polys_), std::end(polys_), 0.0);
        return answer(name, QStringLiteral("<resetwavcal:%1>").arg(value));
    }
    // The new start and end are checked as a pair, so an endpixel below the current start is
    // refused. An accepted range rebuilds the frame generator, so frame length follows the range.
    if (name == QStringLiteral("startpixel") || name == QStringLiteral("endpixel")) {
        bool ok = false;
        const int pixel = value.toInt(&ok);
        const int start = name == QStringLiteral("startpixel") ? pixel : options_.startPixel;
        const int end = name == QStringLiteral("endpixel") ? pixel : options_.endPixel;
        if (!ok || start < 0 || end < start || end > 65535)
            return answer(name, unknown);
        options_.startPixel = start;
        options_.endPixel = end;
        rebuildFrames();
        return answer(name, QStringLiteral("<%1:%2>").arg(name).arg(pixel));
    }
    // serialno can be queried but never set.
    if (settings_.contains(name) && name != QStringLiteral("serialno")) {
        settings_[name] = value;
        return answer(name, QStringLiteral("<%1:%2>").arg(name, value));
    }
    return answer(name, unknown);
}

// One read per poll. EOF or a hard error closes the control channel, after which run() stops
// polling stdin. Lines split on '\n', blank ones are skipped, and each gets exactly one reply
// until quit is requested.
void DeviceEmulator::readControl() {
    char chunk[4096];
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (got <= 0) {
        controlOpen_ = false;
        return;
    }
    control_.append(chunk, static_cast<int>(got));
    int newline = 0;
    while (!quit_ && (newline = control_.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(control_.left(newline)).trimmed();
        control_.remove(0, newline + 1);
        if (line.isEmpty())
            continue;
        log(QStringLiteral("control %1").arg(line));
        reply(handleControl(line));
    }
}

// readControl passes only non-empty trimmed lines, so words has at least one entry.
QString DeviceEmulator::handleControl(const QString& line) {
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString& verb = words.front();
    const QString arg = words.size() > 1 ? words[1] : QString();
    const QString ok = QStringLiteral("ok");

    if (verb == QStringLiteral("trigger")) {
        // Refused while unarmed or vanished. Firing disarms, so each arm gives at most one frame.
        if (!externalArmed_ || master_ < 0)
            return QStringLiteral("error not armed");
        externalArmed_ = false;
        scheduleFrame(options_.itimeUs);
        return QStringLiteral("ok fired");
    }
    if (verb == QStringLiteral("fault")) {
        if (arg == QStringLiteral("clear")) {
            options_.faults.clear();
            return ok;
        }
        const auto fault = frameFaultFromName(arg);
        if (!fault)
            return QStringLiteral("error unknown fault %1").arg(arg);
        // N affects the next N frames, and "all" stores -1 for every frame. A count of 0 leaves
        // the fault off.
        int count = 1;
        if (words.size() > 2) {
            bool valid = false;
            count = words[2] == QStringLiteral("all") ? -1 : words[2].toInt(&valid);
            if (words[2] != QStringLiteral("all") && (!valid || count < 0))
                return QStringLiteral("error bad count %1").arg(words[2]);
        }
        options_.faults[*fault] = count;
        return ok;
    }
    if (verb == QStringLiteral("silent") || verb == QStringLiteral("unsilent")) {
        if (arg.isEmpty())
            return QStringLiteral("error missing name");
        if (verb == QStringLiteral("silent"))
            options_.silent.insert(arg.toLower());
        else
            options_.silent.remove(arg.toLower());
        return ok;
    }
    if (verb == QStringLiteral("light")) {
        bool valid = false;
        const double rate = arg.toDouble(&valid);
        if (!valid || !std::isfinite(rate) || rate < 0.0)
            return QStringLiteral("error bad light level %1").arg(arg);
        options_.light = rate;
        frames_->setLight(rate);
        return ok;
    }
    if (verb == QStringLiteral("delay")) {
        bool valid = false;
        const int ms = arg.toInt(&valid);
        if (!valid || ms < 0)
            return QStringLiteral("error bad delay %1").arg(arg);
        options_.delayMs = ms;
        return ok;
    }
    if (verb == QStringLiteral("itime-limits")) {
        // QStringList::value gives an empty string when MAX is missing. Only later itime commands
        // are clamped; the current value stays.
        const auto limits = itimeLimitsFrom(arg, words.value(2));
        if (!limits)
            return QStringLiteral("error itime-limits takes MIN MAX in microseconds");
        std::tie(options_.itimeMinUs, options_.itimeMaxUs) = *limits;
        return ok;
    }
    if (verb == QStringLiteral("crlf")) {
        if (arg != QStringLiteral("on") && arg != QStringLiteral("off"))
            return QStringLiteral("error crlf takes on or off");
        options_.crlf = arg == QStringLiteral("on");
        return ok;
    }
    // With no count or 0 the device goes at once. With N it goes at the first command or stop
    // after N more frames have been written.
    if (verb == QStringLiteral("vanish")) {
        bool valid = true;
        const int frames = arg.isEmpty() ? 0 : arg.toInt(&valid);
        if (!valid || frames < 0)
            return QStringLiteral("error bad frame count %1").arg(arg);
        if (frames > 0) {
            vanishAfterFrames_ = frames;
            return ok;
        }
        closeTerminal();
        vanished_ = true;
        vanishPending_ = false;
        return ok;
    }
    if (verb == QStringLiteral("vanish-at")) {
        if (arg.isEmpty())
            return QStringLiteral("error missing command");
        vanishAtCommand_ = arg.toLower();
        return ok;
    }
    if (verb == QStringLiteral("reappear")) {
        // Plugged in again, the device starts afresh: its power-on integration time, no trigger
        // armed.
        options_.itimeUs = powerOnItimeUs_;
        externalArmed_ = false;
        // An openTerminal failure becomes an "error" reply instead of ending the emulator.
        try {
            return QStringLiteral("ok ") + openTerminal();
        } catch (const std::exception& error) {
            return QStringLiteral("error ") + QString::fromLocal8Bit(error.what());
        }
    }
    // pending counts scheduled answers and frames not yet moved to output.
    if (verb == QStringLiteral("stats")) {
        return QStringLiteral("ok frames=%1 commands=%2 stops=%3 itime=%4 armed=%5 pending=%6 "
                              "vanished=%7")
            .arg(framesSent_)
            .arg(commands_)
            .arg(stops_)
            .arg(options_.itimeUs)
            .arg(externalArmed_ ? 1 : 0)
            .arg(scheduled_.size())
            .arg(vanished_ ? 1 : 0);
    }
    if (verb == QStringLiteral("quit")) {
        quit_ = true;
        return ok;
    }
    if (verb == QStringLiteral("help"))
        return QStringLiteral(
            "ok trigger | fault NAME [COUNT|all] | fault clear | silent NAME | "
            "unsilent NAME | light COUNTS_PER_MS | delay MS | itime-limits MIN MAX | "
            "crlf on|off | "
            "vanish [FRAMES] | vanish-at COMMAND | "
            "reappear | stats | quit");
    return QStringLiteral("error unknown control command %1").arg(verb);
}
