#pragma once

#include "data/BoundedFileRead.h"
#include "data/SpectrumFileRecord.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QVariant;
class Spectrum;

// Spectrum files: one spectrum as comma-separated text with one metadata line in front.
//
//   Name:: Spectrum 1;Timestamp:: 2024-Mar-05 14:03:22;...;Colour:: (45: 201: 99);
//     Integration Time (ms):: 100.0;...;Measurement Type:: Intensity;Comments:: <comment>
//   Wavelength (nm),Intensity,Smoothed,Background,Reference
//   320.5,950.0,0.0,0.0,0.0   (one line per pixel)
//
// (the metadata is one line; every line ends with the line end).
//
// The file is named "<folder>/<name> -- <timestamp>.csv", every ':' of the timestamp turned
// into '-'.
//
// Text: UTF-8 on every platform, lines end with the platform's line end ("\n", "\r\n" on
// Windows); the reader takes either and skips a UTF-8 byte-order mark. A metadata line whose bytes
// are not UTF-8 (UTF-8 would not read them back unchanged) is read as Latin-1, every byte one
// character, so no text turns into U+FFFD.
//
// Fields written again. A spectrum read from a file keeps that file's metadata line
// (MetadataLayout): every field, the ones this program does not know included, in its original
// place and with its own text, blanks included. Writing it again writes each field the program did
// not change exactly as read; a field whose value changed is written anew in the same place (of a
// repeated key, the last one, which is in force); a field the file lacked follows at the end. The
// file's byte-order mark and line end are kept, and a Latin-1 file is written as Latin-1 while
// every text fits (and the bytes would not read as UTF-8); otherwise its whole metadata line
// becomes UTF-8, every text kept. So a file read and written again unchanged keeps every byte of
// its metadata line; the column titles and the table are always written as below.
//
// Numbers: the shortest decimal text that reads back as the same double, as NumberText writes
// it ("950.0", "1e-05", "-0.0", "inf", "nan"). The wavelength column is an integer column, written
// without a decimal point ("1", "2", ...), when every one of its values is a whole number within
// +-2^53 (a table of pixel numbers); any other column always keeps the ".0" of whole values.
//
// Text the format cannot hold. The metadata line has no escaping: a value with ";" or "::" or a
// line break would make the file unreadable. So every key and value of that line passes through
// metadataText() when written: each line break (CR, LF, vertical tab, form feed, the separators
// U+001C..U+001E, U+0085, U+2028, U+2029) becomes a blank, ";" becomes "," and "::" becomes ": ".
// The reader splits fields at "::" only, so a single ':' reads back unchanged. The user's text is
// kept everywhere else; the reader trims white space at both ends of every key and value.
//
// File names. The spectrum's name, and its timestamp, are typed or read text; in the file name
// only (the metadata keeps the text), '/', '\\', the characters < > : " | ? * and control
// characters become '_', a leading '.' becomes '_' (no hidden file, no "." or ".."), and trailing
// blanks and dots of the name become '_'. A file is therefore always created inside the chosen
// folder.
//
// Writing is crash-safe: the bytes go to a temporary file in the same folder, are flushed to the
// disk and only then get the final name, with an operation that never replaces an existing file
// (link(), or renameat2 with RENAME_NOREPLACE where the file system has no hard links). A file of
// that name therefore exists whole or not at all, no temporary file stays behind after a failure,
// and a file that appeared meanwhile is never overwritten. Where neither is available (and on
// systems other than Unix, where QSaveFile does the work), the name is checked once more right
// before the final rename; only that tiny window remains.
//
// Thread safety: every function here is reentrant and touches no shared state. write() takes the
// spectrum by const reference; pass a copy (a Spectrum copy is a cheap snapshot, its arrays are
// implicitly shared) when the original may change on another thread meanwhile.
class SpectrumFile {
public:
    // What went wrong, for the caller to tell the cases apart.
    enum class ErrorKind {
        None,
        // The operating system refused access to the folder or the file.
        PermissionDenied,
        // The folder to write into does not exist (or is not a folder).
        FolderMissing,
        // Any other input or output failure: disk full, file too large, no such file, ...
        Other,
        // The bytes are not a spectrum file, or the spectrum cannot be written as a table.
        InvalidContent,
    };

    struct WriteOutcome {
        enum class Status { Written, AlreadyExists, Failed };
        Status status = Status::Failed;
        ErrorKind error = ErrorKind::None;
        // The file written, or meant to be written.
        QString path;
        // Why it failed: the operating system's description ("Permission denied") or what is
        // wrong with the spectrum; "already exists" for a file that was there.
        QString reason;
        // A file that exists already counts as done: nothing was written and nothing is wrong.
        bool done() const { return status != Status::Failed; }
        // "<path>: <reason>".
        QString message() const;
    };

    struct ReadResult {
        // No value when the file could not be read or is not a spectrum file.
        std::optional<SpectrumFileRecord> record;
        ErrorKind error = ErrorKind::None;
        // What is wrong: "cannot open: Permission denied", "the table has 3 columns; ...".
        QString reason;
        // The operating system's own description ("Permission denied") when the failure came
        // from it; empty otherwise.
        QString osError;
        // "<file>: <reason>".
        QString message;
        bool ok() const { return record.has_value(); }
    };

    // The reader refuses larger files.
    static constexpr qint64 MAX_FILE_BYTES = qint64(256) << 20;
    // The reader refuses tables of more rows (a spectrometer has a few thousand pixels).
    static constexpr int MAX_ROWS = 1000000;
    // The metadata line may be at most this long and hold at most this many fields.
    static constexpr int MAX_METADATA_BYTES = 16 << 20;
    static constexpr int MAX_METADATA_FIELDS = 1024;
    // Room formatNumber needs.
    static constexpr int MAX_NUMBER_CHARS = 32;

    static const char* lineEnd();
    static QByteArray columnTitles();

    // The longest file name, in UTF-8 bytes, that common file systems accept.
    static constexpr int MAX_FILE_NAME_BYTES = 255;

    // "<folder>/<name> -- <timestamp, ':' as '-'>.csv" with the file-name mapping above; an
    // empty name gives the stem "Unnamed", and a name too long for a file name is cut. A `copy`
    // above 1 gives the name of that copy, "<name> -- <timestamp> (<copy>).csv", its name cut
    // further where the number needs the room.
    static QString filePath(const Spectrum& spectrum, const QString& folder, int copy = 1);
    // The longest start of `text` whose UTF-8 form has at most `max_bytes` bytes, never cutting
    // a character in two.
    static QString cutToBytes(const QString& text, int max_bytes);
    // The file-name mapping of one piece of text.
    static QString fileNameText(const QString& text);
    // The rule for metadata keys and values.
    static QString metadataText(const QString& text);
    // A configuration value as the metadata line shows it: reals with their ".0" ("100.0"),
    // integers plain, texts as they are, a value not known yet as "None".
    static QString configValueText(const QVariant& value);

    // The metadata line with its line end, for a spectrum read from a file with that file's
    // fields, encoding and line end as described above.
    static QByteArray metadataLine(const Spectrum& spectrum);
    // The whole file (a spectrum read from a file with that file's byte-order mark and line end),
    // or no value with `problem` set when the spectrum has no values or its columns differ in
    // length (the wavelength table included).
    static std::optional<QByteArray> fileContents(const Spectrum& spectrum,
                                                  QString* problem = nullptr);

    // Writes the spectrum into `folder` under filePath(). An existing file is never replaced:
    // one that holds exactly this spectrum counts as saved (status AlreadyExists, with its path);
    // one that holds another spectrum of the same file name is kept, and this spectrum goes to
    // filePath(spectrum, folder, 2), (3), ... up to MAX_NAME_COPIES. Every failure is reported
    // with its kind and reason, and leaves no file behind.
    static WriteOutcome write(const Spectrum& spectrum, const QString& folder);
    static constexpr int MAX_NAME_COPIES = 1000;
    // Whether the file at `path` holds exactly `contents`.
    static bool holdsExactly(const QString& path, const QByteArray& contents);
    // How createFile keeps the bytes until they are complete. Unnamed: an unnamed file
    // (O_TMPFILE) where the system and the file system have it, else a named one. Named: always a
    // hidden file ".quorix-<random>.tmp" in the same folder, removed on every failure.
    enum class Temporary { Unnamed, Named };

    // Creates `path` holding `contents`, crash-safely as described above; never replaces an
    // existing file (AlreadyExists).
    static WriteOutcome createFile(const QString& path, const QByteArray& contents,
                                   Temporary temporary = Temporary::Unnamed);

    // Reads one file: at most MAX_FILE_BYTES of a regular file, then parse(). Anything else (a
    // folder, a FIFO, a device) is refused without waiting on it, and the wait for a file that
    // does not answer is bounded (BoundedFileRead); `bound` may shorten it or let a Stop end it.
    static ReadResult read(const QString& path, const BoundedFileRead::Bound& bound = {});
    // Reads the bytes of a spectrum file; `name` names the file in messages. Line 1 is the
    // metadata (also kept as it stands, in the record's layout), line 2 the column titles (not
    // checked), then the table: 5 columns are wavelength, intensity, smoothed, background,
    // reference; 4 columns the same without smoothed. A record that lacks what a spectrum needs
    // (LoadedSpectrum::problem) is refused.
    static ReadResult parse(const QByteArray& bytes, const QString& name);

    // Writes `value` as NumberText::formatDouble does; `out` has room for MAX_NUMBER_CHARS.
    // Returns the end of the text.
    static char* formatNumber(char* out, double value);
};
