#include "SpectrumFile.h"

#include "data/LoadedSpectrum.h"
#include "data/PosixFile.h"
#include "data/Spectrum.h"
#include "numeric/NumberText.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaType>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/syscall.h>
#endif
#else
#include <QSaveFile>
#endif

namespace {

using ErrorKind = SpectrumFile::ErrorKind;
using WriteOutcome = SpectrumFile::WriteOutcome;
using ReadResult = SpectrumFile::ReadResult;

// Whole numbers up to this magnitude are exact in a double and make an integer column.
constexpr double MAX_INTEGER_VALUE = 9007199254740992.0; // 2^53

const char ZERO_TEXT[] = "0.0";

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

// A configuration value as the file has always shown it: reals with their ".0", integers plain,
// texts as they are, a value not known yet as "None".
QString variantText(const QVariant& value) {
    if (!value.isValid())
        return QStringLiteral("None");
    switch (value.userType()) {
    case QMetaType::Double:
        return NumberText::format(value.toDouble());
    case QMetaType::Float:
        return NumberText::format(static_cast<double>(value.toFloat()));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

const char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";

// The text of bytes that are UTF-8, read so that it writes back to the very same bytes; no value
// for any other bytes.
std::optional<QString> utf8Text(const char* bytes, int size) {
    QString text = QString::fromUtf8(bytes, size);
    if (text.toUtf8() != QByteArray::fromRawData(bytes, size))
        return std::nullopt;
    return text;
}

// The line end of a spectrum's file: the one of the file it was read from, else the platform's.
QByteArray lineEndOf(const Spectrum& spectrum) {
    const QByteArray& own = spectrum.metadataLayout().line_end;
    return own.isEmpty() ? QByteArray(SpectrumFile::lineEnd()) : own;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// One table value: surrounding blanks allowed, the forms the writer writes plus whatever
// NumberText reads (a leading '+', out-of-range values as infinity or zero).
bool parseNumber(const char* first, const char* last, double& value) {
    while (first < last && isBlank(*first))
        ++first;
    while (last > first && isBlank(last[-1]))
        --last;
    if (first == last)
        return false;
    const auto result = std::from_chars(first, last, value);
    if (result.ec == std::errc() && result.ptr == last)
        return true;
    const auto slow =
        NumberText::parseDouble(std::string_view(first, static_cast<std::size_t>(last - first)));
    if (!slow)
        return false;
    value = *slow;
    return true;
}

// The start of a table value for a message, cut short when it is long.
QString quoted(const char* first, const char* last) {
    constexpr std::ptrdiff_t LIMIT = 40;
    const bool cut = last - first > LIMIT;
    const QString text =
        QString::fromUtf8(first, static_cast<int>(std::min(last - first, LIMIT))).trimmed();
    return QLatin1Char('"') + text + (cut ? QStringLiteral("...\"") : QStringLiteral("\""));
}

ReadResult readFailure(const QString& name, ErrorKind kind, const QString& reason,
                       const QString& osError = {}) {
    ReadResult result;
    result.error = kind;
    result.reason = reason;
    result.osError = osError;
    result.message = name + QStringLiteral(": ") + reason;
    return result;
}

WriteOutcome writeFailure(const QString& path, ErrorKind kind, const QString& reason) {
    WriteOutcome outcome;
    outcome.status = WriteOutcome::Status::Failed;
    outcome.error = kind;
    outcome.path = path;
    outcome.reason = reason;
    return outcome;
}

WriteOutcome alreadyExists(const QString& path) {
    WriteOutcome outcome;
    outcome.status = WriteOutcome::Status::AlreadyExists;
    outcome.path = path;
    outcome.reason = QStringLiteral("already exists");
    return outcome;
}

#ifdef Q_OS_UNIX

// Failures on the way to a file in a folder: a missing folder is told apart from the rest.
ErrorKind kindOfErrno(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return ErrorKind::PermissionDenied;
    case ENOENT:
    case ENOTDIR:
        return ErrorKind::FolderMissing;
    default:
        return ErrorKind::Other;
    }
}

WriteOutcome errnoFailure(const QString& path, int error) {
    return writeFailure(path, kindOfErrno(error), qt_error_string(error));
}

// Writes and flushes to the disk, then closes; false with errno set on failure (the descriptor
// is closed either way).
bool writeSyncClose(int fd, const QByteArray& bytes) {
    bool ok = PosixFile::writeAll(fd, bytes) && ::fdatasync(fd) == 0;
    const int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
    } else if (!ok) {
        errno = error;
    }
    return ok;
}

// The file's bytes are on the disk before it gets its name; the name itself is not flushed (a
// folder sync costs as much again): after a power loss right after a save the file is whole or
// absent, never truncated.
WriteOutcome written(const QString& path) {
    WriteOutcome outcome;
    outcome.status = WriteOutcome::Status::Written;
    outcome.path = path;
    return outcome;
}

#ifdef Q_OS_LINUX

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

// An unnamed file in the folder (O_TMPFILE), linked into place once complete: nothing named
// exists before it is whole, even after a crash. No value when the folder's file system cannot
// make unnamed files (the caller then uses a named temporary file).
std::optional<WriteOutcome> createUnnamed(const QString& path, const QByteArray& target,
                                          const QByteArray& folder, const QByteArray& contents) {
    // Linking an unnamed file by descriptor needs /proc without extra privileges.
    if (::access("/proc/self/fd", X_OK) != 0)
        return std::nullopt;
    const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOSYS)
            return std::nullopt;
        return errnoFailure(path, errno);
    }
    if (!PosixFile::writeAll(fd, contents) || ::fdatasync(fd) != 0) {
        const int error = errno;
        ::close(fd); // the unnamed file goes with its last descriptor
        return errnoFailure(path, error);
    }
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    const int linked =
        ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW);
    const int error = errno;
    ::close(fd);
    if (linked != 0) {
        if (error == EEXIST)
            return alreadyExists(path);
        return errnoFailure(path, error);
    }
    return written(path);
}

#endif // Q_OS_LINUX

// Gives the complete temporary file its final name without replacing a file that is there:
// link() first; on file systems without hard links renameat2 with RENAME_NOREPLACE; where that
// is missing too, a last check right before an ordinary rename. The temporary name is gone
// afterwards in every case.
WriteOutcome commitNamed(const QString& path, const QByteArray& temporary,
                         const QByteArray& target) {
    if (::link(temporary.constData(), target.constData()) == 0) {
        ::unlink(temporary.constData());
        return written(path);
    }
    int error = errno;
    if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK) {
        int renamed = -1;
#if defined(Q_OS_LINUX) && defined(SYS_renameat2)
        renamed = static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, temporary.constData(),
                                             AT_FDCWD, target.constData(), RENAME_NOREPLACE));
        error = renamed == 0 ? 0 : errno;
#else
        error = ENOSYS;
#endif
        if (renamed != 0 && (error == EINVAL || error == ENOSYS)) {
            struct stat existing;
            if (::lstat(target.constData(), &existing) == 0) {
                error = EEXIST;
            } else {
                renamed = ::rename(temporary.constData(), target.constData());
                error = renamed == 0 ? 0 : errno;
            }
        }
        if (renamed == 0)
            return written(path);
    }
    ::unlink(temporary.constData());
    if (error == EEXIST)
        return alreadyExists(path);
    return errnoFailure(path, error);
}

WriteOutcome createNamed(const QString& path, const QByteArray& target, const QByteArray& folder,
                         const QByteArray& contents) {
    QByteArray temporary;
    const int fd = PosixFile::createTemporary(folder, temporary);
    if (fd < 0)
        return errnoFailure(path, errno);
    if (!writeSyncClose(fd, contents)) {
        const int error = errno;
        ::unlink(temporary.constData());
        return errnoFailure(path, error);
    }
    return commitNamed(path, temporary, target);
}

#endif // Q_OS_UNIX

} // namespace

QString SpectrumFile::WriteOutcome::message() const {
    return path + QStringLiteral(": ") + reason;
}

const char* SpectrumFile::lineEnd() {
#ifdef Q_OS_WIN
    return "\r\n";
#else
    return "\n";
#endif
}

QByteArray SpectrumFile::columnTitles() {
    return QByteArrayLiteral("Wavelength (nm),Intensity,Smoothed,Background,Reference");
}

QString SpectrumFile::cutToBytes(const QString& text, int max_bytes) {
    int used = 0;
    int end = 0;
    while (end < text.size()) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() &&
                          text.at(end + 1).isLowSurrogate();
        const int units = pair ? 2 : 1;
        const uint code =
            pair ? QChar::surrogateToUcs4(text.at(end), text.at(end + 1)) : text.at(end).unicode();
        const int size = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (used + size > max_bytes)
            break;
        used += size;
        end += units;
    }
    return text.left(end);
}

QString SpectrumFile::fileNameText(const QString& text) {
    static const QString invalid = QStringLiteral("/\\<>:\"|?*");
    QString out = text;
    for (QChar& c : out) {
        if (invalid.contains(c) || c.category() == QChar::Other_Control || isLineBreak(c))
            c = QLatin1Char('_');
    }
    if (out.startsWith(QLatin1Char('.')))
        out[0] = QLatin1Char('_');
    for (int i = out.size() - 1;
         i >= 0 && (out[i] == QLatin1Char(' ') || out[i] == QLatin1Char('.')); --i)
        out[i] = QLatin1Char('_');
    return out;
}

QString SpectrumFile::metadataText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (isLineBreak(c)) {
            // A CR LF pair is one line break and becomes one blank.
            if (c == QLatin1Char('\r') && i + 1 < text.size() &&
                text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += QLatin1Char(' ');
        } else if (c == QLatin1Char(';')) {
            out += QLatin1Char(',');
        } else if (c == QLatin1Char(':') && i + 1 < text.size() &&
                   text.at(i + 1) == QLatin1Char(':')) {
            out += QLatin1String(": ");
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

QString SpectrumFile::filePath(const Spectrum& spectrum, const QString& folder, int copy) {
    QString timestamp = spectrum.timestamp();
    timestamp.replace(QLatin1Char(':'), QLatin1Char('-'));
    QString stem = fileNameText(spectrum.name());
    if (stem.isEmpty())
        stem = QStringLiteral("Unnamed");
    QString when = fileNameText(timestamp);
    const QString separator = QStringLiteral(" -- ");
    const QString extension =
        copy > 1 ? QStringLiteral(" (%1).csv").arg(copy) : QStringLiteral(".csv");
    // A long name (or a long timestamp read from a file) is cut, never inside a character, so
    // the file name, a copy's number included, stays within what file systems accept.
    const auto bytes = [](const QString& text) { return text.toUtf8().size(); };
    const int fixed = bytes(separator) + bytes(extension);
    const int room = MAX_FILE_NAME_BYTES - fixed;
    if (bytes(stem) + bytes(when) > room) {
        when = cutToBytes(when, std::max(room / 2, room - bytes(stem)));
        stem = cutToBytes(stem, room - bytes(when));
    }
    const QString name = stem + separator + when + extension;
    if (folder.isEmpty())
        return name;
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString SpectrumFile::configValueText(const QVariant& value) {
    return variantText(value);
}

QByteArray SpectrumFile::metadataLine(const Spectrum& spectrum) {
    // The fields the program writes, in its order.
    const Rgb& colour = spectrum.colour();
    const QString colourKey = QStringLiteral("Colour");
    QVector<std::pair<QString, QString>> known = {
        {QStringLiteral("Name"), spectrum.name()},
        {QStringLiteral("Timestamp"), spectrum.timestamp()},
        {QStringLiteral("Device"), spectrum.device_name()},
        {colourKey,
         QStringLiteral("(%1: %2: %3)").arg(colour.red).arg(colour.green).arg(colour.blue)},
    };
    for (const auto& entry : spectrum.config())
        known.append({entry.first, variantText(entry.second)});
    known.append({QStringLiteral("Comments"), spectrum.comment()});

    // A spectrum read from a file keeps that file's line: every field in its place and with its
    // own text, unknown ones included. A field whose value the program changed is written anew
    // in the same place (the last one of a key repeated, the one in force); a field the file
    // lacked follows at the end.
    const MetadataLayout& layout = spectrum.metadataLayout();
    QStringList fields;
    fields.reserve(layout.fields.size() + known.size());
    QHash<QString, int> place;
    for (const MetadataLayout::Field& field : layout.fields) {
        place.insert(field.key, fields.size());
        fields << field.text;
    }
    for (const auto& [key, value] : known) {
        const QString text = metadataText(key) + QLatin1String(":: ") + metadataText(value);
        const auto at = place.constFind(key);
        if (at == place.constEnd()) {
            fields << text;
            continue;
        }
        const QString& read = layout.fields.at(*at).value;
        const bool unchanged =
            key == colourKey ? LoadedSpectrum::fileColour(read) == colour : read == value;
        if (!unchanged)
            fields[*at] = text;
    }
    const QString line = fields.join(QLatin1Char(';'));

    // A Latin-1 file stays Latin-1 while its text fits, and while its bytes do not read as UTF-8
    // (the reader would take them so); otherwise the whole line becomes UTF-8, every text kept.
    QByteArray bytes;
    if (layout.encoding == MetadataLayout::Encoding::Latin1 &&
        std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c.unicode() <= 0xFF; })) {
        bytes = line.toLatin1();
        if (utf8Text(bytes.constData(), bytes.size()))
            bytes = line.toUtf8();
    } else {
        bytes = line.toUtf8();
    }
    bytes += lineEndOf(spectrum);
    return bytes;
}

char* SpectrumFile::formatNumber(char* out, double value) {
    if (std::isnan(value)) {
        std::memcpy(out, "nan", 3);
        return out + 3;
    }
    if (std::isinf(value)) {
        if (value < 0)
            *out++ = '-';
        std::memcpy(out, "inf", 3);
        return out + 3;
    }
    // Values with at most six decimals (counts, averages, most measured values) go through an
    // integer. Below 2^32 doubles lie closer together than 1e-6, so at most one six-decimal
    // number reads back as `value`; if n / 1e6 does (the division is exact to the last bit), n
    // without its trailing zeros is the shortest text, as to_chars would find it.
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e-4 && magnitude < 4294967296.0) {
        const double scaled = std::nearbyint(value * 1e6);
        if (scaled / 1e6 == value) {
            long long n = static_cast<long long>(scaled);
            if (n < 0) {
                *out++ = '-';
                n = -n;
            }
            int decimals = 6;
            while (decimals > 0 && n % 10 == 0) {
                n /= 10;
                --decimals;
            }
            char digits[24];
            char* const digitsEnd = std::to_chars(digits, digits + sizeof digits, n).ptr;
            const int count = static_cast<int>(digitsEnd - digits);
            if (decimals == 0) {
                std::memcpy(out, digits, static_cast<std::size_t>(count));
                out += count;
                *out++ = '.';
                *out++ = '0';
                return out;
            }
            const int whole = count - decimals;
            if (whole <= 0) {
                *out++ = '0';
                *out++ = '.';
                for (int i = whole; i < 0; ++i)
                    *out++ = '0';
                std::memcpy(out, digits, static_cast<std::size_t>(count));
                return out + count;
            }
            std::memcpy(out, digits, static_cast<std::size_t>(whole));
            out += whole;
            *out++ = '.';
            std::memcpy(out, digits + whole, static_cast<std::size_t>(decimals));
            return out + decimals;
        }
    }

    // Shortest round-trip digits in scientific form: "[-]d[.ddd]e[+-]dd[d]".
    char scientific[MAX_NUMBER_CHARS];
    const auto result = std::to_chars(scientific, scientific + sizeof scientific, value,
                                      std::chars_format::scientific);
    const char* p = scientific;
    if (*p == '-') {
        *out++ = '-';
        ++p;
    }
    char digits[MAX_NUMBER_CHARS];
    int count = 0;
    digits[count++] = *p++;
    if (*p == '.') {
        ++p;
        while (*p != 'e')
            digits[count++] = *p++;
    }
    ++p; // 'e'
    const bool negativeExponent = *p == '-';
    ++p;
    int exponent = 0;
    while (p < result.ptr)
        exponent = exponent * 10 + (*p++ - '0');
    if (negativeExponent)
        exponent = -exponent;

    if (exponent < -4 || exponent >= 16) {
        *out++ = digits[0];
        if (count > 1) {
            *out++ = '.';
            std::memcpy(out, digits + 1, static_cast<std::size_t>(count - 1));
            out += count - 1;
        }
        *out++ = 'e';
        *out++ = negativeExponent ? '-' : '+';
        const int exponentDigits = negativeExponent ? -exponent : exponent;
        if (exponentDigits < 10)
            *out++ = '0';
        return std::to_chars(out, out + 4, exponentDigits).ptr;
    }
    if (exponent < 0) {
        *out++ = '0';
        *out++ = '.';
        for (int i = -1; i > exponent; --i)
            *out++ = '0';
        std::memcpy(out, digits, static_cast<std::size_t>(count));
        return out + count;
    }
    const int whole = exponent + 1; // digits before the decimal point
    if (whole >= count) {
        std::memcpy(out, digits, static_cast<std::size_t>(count));
        out += count;
        for (int i = count; i < whole; ++i)
            *out++ = '0';
        *out++ = '.';
        *out++ = '0';
        return out;
    }
    std::memcpy(out, digits, static_cast<std::size_t>(whole));
    out += whole;
    *out++ = '.';
    std::memcpy(out, digits + whole, static_cast<std::size_t>(count - whole));
    return out + (count - whole);
}

std::optional<QByteArray> SpectrumFile::fileContents(const Spectrum& spectrum, QString* problem) {
    const auto fail = [problem](const QString& text) -> std::optional<QByteArray> {
        if (problem)
            *problem = text;
        return std::nullopt;
    };
    const QVector<double>& intensity = spectrum.data();
    const int points = intensity.size();
    if (points == 0)
        return fail(QStringLiteral("the spectrum has no values"));
    const auto checkLength = [points](const QVector<double>& column) {
        return column.isEmpty() || column.size() == points;
    };
    const auto lengthProblem = [points](const char* column, int size) {
        return QStringLiteral("the columns differ in length: Intensity has %1 values, %2 has %3")
            .arg(points)
            .arg(QLatin1String(column))
            .arg(size);
    };
    const QVector<double>& wavelengths = spectrum.wavs();
    if (wavelengths.size() != points)
        return fail(lengthProblem("Wavelength (nm)", wavelengths.size()));
    const std::optional<QVector<double>>& smoothed = spectrum.smoothed_data();
    if (smoothed && smoothed->size() != points)
        return fail(lengthProblem("Smoothed", smoothed->size()));
    if (!checkLength(spectrum.bg_data()))
        return fail(lengthProblem("Background", spectrum.bg_data().size()));
    if (!checkLength(spectrum.ref_data()))
        return fail(lengthProblem("Reference", spectrum.ref_data().size()));

    const double* wavs = wavelengths.constData();
    const bool integerWavelengths = std::all_of(wavs, wavs + points, [](double v) {
        return std::trunc(v) == v && std::fabs(v) <= MAX_INTEGER_VALUE;
    });
    const std::array<const double*, 4> columns = {
        intensity.constData(),
        smoothed ? smoothed->constData() : nullptr,
        spectrum.bg_data().isEmpty() ? nullptr : spectrum.bg_data().constData(),
        spectrum.ref_data().isEmpty() ? nullptr : spectrum.ref_data().constData(),
    };

    const QByteArray lineEndBytes = lineEndOf(spectrum);
    const char* end = lineEndBytes.constData();
    const std::size_t endLength = static_cast<std::size_t>(lineEndBytes.size());
    QByteArray out;
    if (spectrum.metadataLayout().byte_order_mark)
        out += BYTE_ORDER_MARK;
    out += metadataLine(spectrum);
    out += columnTitles();
    out += end;
    const int head = out.size();
    const qint64 room =
        qint64(points) * (5 * (MAX_NUMBER_CHARS + 1) + static_cast<qint64>(endLength));
    if (head + room > std::numeric_limits<int>::max() / 2)
        return fail(QStringLiteral("the spectrum has too many values for one file"));
    out.resize(head + static_cast<int>(room));
    char* p = out.data() + head;
    for (int i = 0; i < points; ++i) {
        if (integerWavelengths)
            p = std::to_chars(p, p + MAX_NUMBER_CHARS, static_cast<long long>(wavs[i])).ptr;
        else
            p = formatNumber(p, wavs[i]);
        for (const double* column : columns) {
            *p++ = ',';
            if (column) {
                p = formatNumber(p, column[i]);
            } else {
                std::memcpy(p, ZERO_TEXT, sizeof ZERO_TEXT - 1);
                p += sizeof ZERO_TEXT - 1;
            }
        }
        std::memcpy(p, end, endLength);
        p += endLength;
    }
    out.resize(static_cast<int>(p - out.constData()));
    return out;
}

SpectrumFile::WriteOutcome SpectrumFile::write(const Spectrum& spectrum, const QString& folder) {
    const QString path = filePath(spectrum, folder);
    const QString folderPath = folder.isEmpty() ? QStringLiteral(".") : folder;
#ifdef Q_OS_UNIX
    struct stat status;
    const QByteArray folderName = QFile::encodeName(folderPath);
    if (::stat(folderName.constData(), &status) != 0)
        return errnoFailure(path, errno);
    if (!S_ISDIR(status.st_mode))
        return writeFailure(path, ErrorKind::FolderMissing, qt_error_string(ENOTDIR));
#else
    if (!QFileInfo(folderPath).isDir())
        return writeFailure(path, ErrorKind::FolderMissing,
                            QStringLiteral("No such file or directory"));
#endif
    QString problem;
    const std::optional<QByteArray> contents = fileContents(spectrum, &problem);
    if (!contents)
        return writeFailure(path, ErrorKind::InvalidContent, problem);

    // A file of this name that holds exactly this spectrum is the one saved before: nothing to
    // do. One that holds another spectrum (same name, same second) stays as it is, and this one
    // takes the next free name "<name> -- <timestamp> (2).csv", (3), ...
    for (int copy = 1; copy <= MAX_NAME_COPIES; ++copy) {
        const QString candidate = copy == 1 ? path : filePath(spectrum, folder, copy);
        if (!QFileInfo(candidate).exists() && !QFileInfo(candidate).isSymLink()) {
            WriteOutcome outcome = createFile(candidate, *contents);
            if (outcome.status != WriteOutcome::Status::AlreadyExists)
                return outcome;
            // Made by someone else meanwhile: look at it as at any file that was there.
        }
        if (holdsExactly(candidate, *contents))
            return alreadyExists(candidate);
    }
    return writeFailure(
        path, ErrorKind::Other,
        QStringLiteral("%1 other files of this name are there already").arg(MAX_NAME_COPIES));
}

bool SpectrumFile::holdsExactly(const QString& path, const QByteArray& contents) {
    QFile file(path);
    if (file.size() != contents.size() || !file.open(QIODevice::ReadOnly))
        return false;
    return file.readAll() == contents;
}

SpectrumFile::WriteOutcome SpectrumFile::createFile(const QString& path, const QByteArray& contents,
                                                    Temporary temporary) {
    static_cast<void>(temporary); // only Linux has unnamed files to choose
    const QFileInfo info(path);
#ifdef Q_OS_UNIX
    const QByteArray target = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(info.path());
#ifdef Q_OS_LINUX
    if (temporary == Temporary::Unnamed) {
        if (auto outcome = createUnnamed(path, target, folder, contents))
            return *outcome;
    }
#endif
    return createNamed(path, target, folder, contents);
#else
    // QSaveFile writes a temporary file and renames it into place, but a rename replaces: the
    // name is checked right before the commit, and only that short window remains.
    if (!QFileInfo(info.path()).isDir())
        return writeFailure(path, ErrorKind::FolderMissing,
                            QStringLiteral("No such file or directory"));
    QSaveFile file(path);
    const auto failure = [&](const QString& reason) {
        const ErrorKind kind = file.error() == QFileDevice::PermissionsError
                                   ? ErrorKind::PermissionDenied
                                   : ErrorKind::Other;
        return writeFailure(path, kind, reason);
    };
    if (!file.open(QIODevice::WriteOnly))
        return failure(file.errorString());
    if (file.write(contents) != contents.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        file.commit();
        return failure(reason);
    }
    if (QFileInfo::exists(path)) {
        file.cancelWriting();
        file.commit();
        return alreadyExists(path);
    }
    if (!file.commit())
        return failure(file.errorString());
    WriteOutcome outcome;
    outcome.status = WriteOutcome::Status::Written;
    outcome.path = path;
    return outcome;
#endif
}

SpectrumFile::ReadResult SpectrumFile::read(const QString& path,
                                            const BoundedFileRead::Bound& bound) {
    BoundedFileRead::Outcome read = BoundedFileRead::read(path, MAX_FILE_BYTES, bound);
    switch (read.failure) {
    case BoundedFileRead::Failure::None:
        return parse(read.bytes, path);
    case BoundedFileRead::Failure::TooLarge:
        return readFailure(path, ErrorKind::InvalidContent,
                           QStringLiteral("file too large: a spectrum file has at most %1 MiB")
                               .arg(MAX_FILE_BYTES >> 20));
    case BoundedFileRead::Failure::PermissionDenied:
        return readFailure(path, ErrorKind::PermissionDenied, read.reason, read.osError);
    default:
        return readFailure(path, ErrorKind::Other, read.reason, read.osError);
    }
}

SpectrumFile::ReadResult SpectrumFile::parse(const QByteArray& bytes, const QString& name) {
    const auto fail = [&name](const QString& reason) {
        return readFailure(name, ErrorKind::InvalidContent, reason);
    };
    if (bytes.size() > MAX_FILE_BYTES)
        return fail(QStringLiteral("file too large: a spectrum file has at most %1 MiB")
                        .arg(MAX_FILE_BYTES >> 20));
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    if (end - p >= 3 && std::memcmp(p, BYTE_ORDER_MARK, 3) == 0)
        p += 3;
    if (p == end)
        return fail(QStringLiteral("the file is empty"));

    // Line 1: the metadata.
    const auto lineEndAt = [end](const char* from) {
        const void* found = std::memchr(from, '\n', static_cast<std::size_t>(end - from));
        return found ? static_cast<const char*>(found) : end;
    };
    const char* eol = lineEndAt(p);
    if (eol - p > MAX_METADATA_BYTES)
        return fail(QStringLiteral("not a spectrum file: line 1 is longer than %1 MiB")
                        .arg(MAX_METADATA_BYTES >> 20));
    if (std::count(p, eol, ';') >= MAX_METADATA_FIELDS)
        return fail(QStringLiteral("not a spectrum file: line 1 has more than %1 fields")
                        .arg(MAX_METADATA_FIELDS));
    SpectrumFileRecord record;
    {
        MetadataLayout& layout = record.layout;
        layout.byte_order_mark = p != bytes.constData();
        // The file's own line end: CR LF when a CR stands right before the LF.
        const char* stop = eol;
        if (eol != end) {
            const bool crlf = eol > p && eol[-1] == '\r';
            if (crlf)
                --stop;
            layout.line_end = crlf ? QByteArray("\r\n") : QByteArray("\n");
        }
        const int length = static_cast<int>(stop - p);
        // Bytes that UTF-8 cannot carry unchanged are Latin-1: each byte is one character, so
        // nothing turns into U+FFFD and the same bytes can be written back.
        std::optional<QString> line = utf8Text(p, length);
        if (!line) {
            line = QString::fromLatin1(p, length);
            layout.encoding = MetadataLayout::Encoding::Latin1;
        }
        const QString separator = QStringLiteral("::");
        const QStringList fields = line->split(QLatin1Char(';'));
        layout.fields.reserve(fields.size());
        for (int i = 0; i < fields.size(); ++i) {
            const QString& piece = fields.at(i);
            const int at = piece.indexOf(separator);
            if (at < 0)
                return fail(QStringLiteral("not a spectrum file: line 1 field %1 has no \"::\"")
                                .arg(i + 1));
            if (piece.indexOf(separator, at + 2) >= 0)
                return fail(
                    QStringLiteral("not a spectrum file: line 1 field %1 has more than one \"::\"")
                        .arg(i + 1));
            MetadataLayout::Field field{piece.left(at).trimmed(), piece.mid(at + 2).trimmed(),
                                        piece};
            record.metadata.insert(field.key, field.value);
            layout.fields.append(std::move(field));
        }
    }

    // Line 2: the column titles, taken as they are.
    if (eol == end)
        return fail(QStringLiteral("the file has no column titles and no table"));
    p = lineEndAt(eol + 1);
    if (p == end)
        return fail(QStringLiteral("the file has no table"));
    ++p;

    // The table, columns by position.
    int columns = 0;
    std::array<QVector<double>, 5> values;
    int lineNumber = 3;
    const auto columnCount = [](const char* first, const char* last) {
        return static_cast<qint64>(std::count(first, last, ',')) + 1;
    };
    for (; p < end; ++lineNumber) {
        eol = lineEndAt(p);
        const char* const next = eol == end ? end : eol + 1;
        const char* const stop = eol;
        if (std::all_of(p, stop, isBlank)) {
            p = next;
            continue;
        }
        if (columns == 0) {
            const qint64 count = columnCount(p, stop);
            if (count != 4 && count != 5)
                return fail(QStringLiteral("the table has %1 columns; a spectrum file has 4 or 5")
                                .arg(count));
            columns = static_cast<int>(count);
            // Room for every line still to come, but never more than the bytes can hold.
            const qint64 lines = std::count(p, end, '\n') + 1;
            const qint64 fit = (end - p) / (2 * columns) + 1;
            const int reserve = static_cast<int>(std::min({lines, fit, qint64(MAX_ROWS)}));
            for (int c = 0; c < columns; ++c)
                values[static_cast<std::size_t>(c)].reserve(reserve);
        }
        if (values[0].size() >= MAX_ROWS)
            return fail(QStringLiteral("the table has more than %1 rows; no spectrometer gives "
                                       "that many")
                            .arg(MAX_ROWS));
        const char* field = p;
        for (int c = 0; c < columns; ++c) {
            const char* fieldEnd;
            if (c + 1 < columns) {
                const void* comma = std::memchr(field, ',', static_cast<std::size_t>(stop - field));
                fieldEnd = static_cast<const char*>(comma);
            } else {
                fieldEnd = std::memchr(field, ',', static_cast<std::size_t>(stop - field)) ? nullptr
                                                                                           : stop;
            }
            if (!fieldEnd)
                return fail(QStringLiteral("line %1 has %2 columns; the table has %3")
                                .arg(lineNumber)
                                .arg(columnCount(p, stop))
                                .arg(columns));
            double value = 0.0;
            if (!parseNumber(field, fieldEnd, value))
                return fail(QStringLiteral("line %1 column %2 is not a number: %3")
                                .arg(lineNumber)
                                .arg(c + 1)
                                .arg(quoted(field, fieldEnd)));
            values[static_cast<std::size_t>(c)].append(value);
            field = fieldEnd + 1;
        }
        p = next;
    }
    if (columns == 0)
        return fail(QStringLiteral("the file has no table"));

    record.Wavelength = std::move(values[0]);
    record.Intensity = std::move(values[1]);
    if (columns == 5) {
        record.smoothed = std::move(values[2]);
        record.bg_data = std::move(values[3]);
        record.ref_data = std::move(values[4]);
    } else {
        record.bg_data = std::move(values[2]);
        record.ref_data = std::move(values[3]);
    }
    const QString problem = LoadedSpectrum::problem(record);
    if (!problem.isEmpty())
        return fail(problem);

    ReadResult result;
    result.record = std::move(record);
    return result;
}
