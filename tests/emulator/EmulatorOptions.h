#pragma once

#include <QMap>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Faults the emulated device can be told to show in its frames.
enum class FrameFault {
    Hang,       // the frame never comes
    BadHead,    // head word 65533 instead of 65534
    BadTail,    // tail word 65534 instead of 65535
    ShortFrame, // the last word is missing
    OddBytes,   // the last byte is missing
};

// Fault name as written on the command line and the control channel ("bad-tail"); no value for
// an unknown name.
std::optional<FrameFault> frameFaultFromName(const QString& name);
QString frameFaultName(FrameFault fault);

// The integration-time limits MIN and MAX in whole microseconds, 0 <= MIN <= MAX; no value when
// either is no such number.
std::optional<std::pair<qint64, qint64>> itimeLimitsFrom(const QString& low, const QString& high);

// Everything the emulated device starts with. Every fault can also be switched at run time
// through the control channel.
struct EmulatorOptions {
    QString name = QStringLiteral("Quorix Spectrometer"); // answer to "<device?>" is "<name>"
    QString serial = QStringLiteral("EMU-0001");          // answer to "<serialno?>"
    int startPixel = 0;
    int endPixel = 3693;
    qint64 itimeUs = 1000; // integration time, whole microseconds
    // The times the device takes: a set outside them is clamped to the nearer bound and the
    // answer says the time kept (a device that ignores the set command has both at one time).
    qint64 itimeMinUs = 0;
    qint64 itimeMaxUs = 1000000000000;

    bool zeroWavelengths = false; // "<wavs?>" answers all zeros (no calibration)
    int wavelengthCount = -1;     // numbers in the "<wavs?>" answer; -1: one per pixel

    quint64 seed = 1;           // noise of the counts; the frame number varies it
    double baseline = 1000.0;   // counts away from the peak
    double amplitude = 30000.0; // height of the Gaussian peak above the baseline
    int noise = 50;             // counts vary by up to this much either way
    // Light level: the peak rises this many counts per millisecond of integration time above
    // the baseline (the dark level), clipped at full scale; 0 keeps the fixed amplitude.
    double light = 0.0;
    // A lamp spectrum instead of the one peak: the lines of this table (the lamp-line CSV form),
    // drawn where the true calibration puts them, `amplitude` high for the table's strongest
    // line, each `lineWidthMin` to `lineWidthMax` pixels wide (FWHM, growing across the range).
    QString lampFile;
    // The true calibration, wavelength = c0 + c1 i + c2 i² + c3 i³ over the frame's index i; none:
    // the one the "<wavs?>" answer gives.
    std::vector<double> lampCalibration;
    // The calibration the wavelength answer follows (empty: the built-in quadratic).
    std::vector<double> wavelengthCalibration;
    double lineWidthMin = 3.0;
    double lineWidthMax = 3.0;

    bool crlf = false; // answers end in CR LF instead of LF
    // Command names (without "?") that get no answer, e.g. "corr@400"; "poly2:" silences only
    // the set command, "itime?" only the query.
    QSet<QString> silent;
    int delayMs = 0;              // added before every answer and frame
    QMap<FrameFault, int> faults; // frames still to be affected; -1: every frame
    int vanishAfterFrames = -1;   // vanish at the first command after this many frames; -1: never

    QString link;               // a symbolic link kept pointing at the current slave path
    bool exitOnStdinEof = true; // end when the control channel closes
    bool verbose = false;       // log traffic to the standard error
};
