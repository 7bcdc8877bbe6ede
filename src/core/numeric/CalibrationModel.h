#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class Spectrometer;

// A calibration that cannot go ahead: a table cell that is not a number, or a fit that cannot be
// computed. Raised before any command is sent, so the device keeps its old coefficients.
class CalibrationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The pixel-to-wavelength calibration of the spectrometer: checks the points picked in the
// calibration tool, fits polynomials of order 1 to 3 by least squares, keeps the order the data
// support and writes its coefficients to the device with the commands poly0 ... poly3.
//
// The fit's abscissa is the device pixel index x = pixel + start_pixel - 1 (table pixel 1 is the
// first pixel of the frame); the coefficients a0, a1, ... map x to a wavelength in nm.
//
// Points picked by hand (FitKind::Bounded): order 1 is an unbounded least-squares line. Order 2
// (three points or more) is bounded around the line: a0 and a1 within 5 % of the line's, a2
// within +-|a1|/10. Order 3 (four points or more) is bounded likewise around the order-2 result,
// with a3 within +-|a2|/10. A bounded fit is kept only while the bounds cost nothing: when the
// free fit of the same order lowers the residual by more than the noise (F-test at 5 %), the
// free fit is used instead and FitResult::bounds_given_up says so. Lines found in a lamp spectrum
// (FitKind::Free) are fitted freely.
//
// Of the fits, a higher order is chosen only when it lowers the residual variance by more than
// chance would (F-test at 5 %) with a point to spare, so an outlier among few points shows
// instead of being absorbed by an exact curve. The result carries the residual standard error
// with its degrees of freedom and, from the fit's covariance, the largest 95 % error of the new
// scale over the detector's pixels, extrapolation beyond the outermost points included (with the
// residual error taken as at least CENTRE_FLOOR_PX pixel).
//
// The model holds no state between calls but its fit kind and sleeper; it is safe to use from a
// pool thread.
class CalibrationModel {
public:
    // One row of the calibration table: the texts of its Pixel and Wavelength cells, no value
    // for a cell that does not exist.
    struct Row {
        std::optional<QString> pixel;
        std::optional<QString> wavelength;
    };
    using Table = QVector<Row>;

    struct Point {
        double pixel = 0.0;      // a table pixel; a line's centre found between pixels has decimals
        double wavelength = 0.0; // nm
    };

    // A least-squares polynomial: coefficients a0, a1, ... and the sum of squared residuals.
    struct Polynomial {
        std::vector<double> coefficients;
        double error = 0.0;
    };

    enum class FitKind {
        Bounded, // points picked by hand: the bounded fit while it costs nothing
        Free,    // lines found in a lamp spectrum
    };

    // The fit that would be written to the device.
    struct FitResult {
        int order = 1;
        std::vector<double> coefficients; // order + 1 values, a0 first
        double error = 0.0;               // sum of squared residuals, nm^2
        int dof = 0;                      // points minus coefficients
        // sqrt(error / dof), nm; NaN when no point is spare (dof 0).
        double standard_error = std::numeric_limits<double>::quiet_NaN();
        // The largest 95 % error of the new scale over the detector, nm (infinite at dof 0),
        // and over the pixels between the outermost points alone.
        double uncertainty = std::numeric_limits<double>::infinity();
        double uncertainty_inside = std::numeric_limits<double>::infinity();
        // The new scale at the outermost points, nm: beyond them it is extrapolated.
        double span_low = 0.0;
        double span_high = 0.0;
        // Whether the detector reaches beyond the points (the scale is extrapolated there).
        bool extrapolated = false;
        // A bound cost more than the noise: the free fit of this order is used.
        bool bounds_given_up = false;
    };

    // What a calibration task did, as its result signal carries it (QVariant::fromValue).
    struct WriteOutcome {
        enum class Status {
            Refused, // the points were refused: nothing was sent
            Written, // every command was acknowledged
            Failed,  // a command was not acknowledged: see failure and acknowledged
        };
        Status status = Status::Refused;
        // The fit written (Written, Failed).
        FitResult fit;
        // The step that failed, in words: "poly1 was not acknowledged".
        QString failure;
        // The device's coefficients poly0 ... poly4 read before the first write; empty when
        // they could not be read (then nothing was written).
        std::vector<double> previous;
        // The commands the device acknowledged, in order ("poly0", ...): what it holds now.
        QStringList acknowledged;
    };

    using Emitter = std::function<void(const QVariant&)>;
    // Sends one encoded command to the device and gives its answer line; no value when none
    // came (no device, a lost port, no answer in time).
    using CommandSender = std::function<std::optional<QString>(const QByteArray& command)>;
    // Pauses the calling thread.
    using Sleeper = std::function<void(double seconds)>;

    static constexpr int MAX_ORDER = 3;
    // The detector's pixels, for the uncertainty when the device does not say how many it reads.
    static constexpr int DETECTOR_PIXELS = 3694;
    // No point's pixel is trusted to better than this, whatever its residual: the uncertainty's
    // floor.
    static constexpr double CENTRE_FLOOR_PX = 0.05;
    // The coefficients cleared before a calibration is written: poly0 ... poly4.
    static constexpr int CLEARED_COEFFICIENTS = 5;
    static constexpr double CLEAR_PAUSE = 0.5; // s, after each clearing command
    static constexpr double WRITE_PAUSE = 0.1; // s, before and after each coefficient
    static constexpr int VALUE_DECIMALS = 15;  // coefficients are rounded to this many decimals

    // The sort key of a point: its pixel.
    static double takeFirst(const Point& point);

    // The points of the table in table order: rows with both cells present and both values
    // non-zero. Throws CalibrationError when a present cell is not a number (a value that is not
    // finite counts as not a number; a pixel may have decimals, as a line's centre found between
    // pixels does).
    static std::vector<Point> readPoints(const Table& cal_table);
    // The points sorted by pixel, stably (equal pixels keep their table order).
    static std::vector<Point> sortPoints(std::vector<Point> points);
    // Whether sorted points may be fitted: at least two, and each wavelength above the one of
    // the previous point with a different pixel (neighbours with equal pixels are not compared).
    static bool acceptPoints(const std::vector<Point>& sorted);

    static double order_1_poly(double x, double a0, double a1);
    static double order_2_poly(double x, double a0, double a1, double a2);
    static double order_3_poly(double x, double a0, double a1, double a2, double a3);
    // Sum over the points of (model value - wavelength)^2.
    static double error(const std::vector<double>& x, const std::vector<double>& wavelengths,
                        const std::vector<double>& coefficients);

    // Unbounded least-squares line. Throws CalibrationError when the points do not determine it
    // (all at one abscissa) or the result is not finite.
    static Polynomial fitLine(const std::vector<double>& x, const std::vector<double>& wavelengths);
    // Least squares of the polynomial with lower.size() coefficients, each within its closed
    // bounds. Throws CalibrationError when a lower bound is not below its upper bound, a bound is
    // not finite, or no finite solution is found.
    static Polynomial fitBounded(const std::vector<double>& x,
                                 const std::vector<double>& wavelengths,
                                 const std::vector<double>& lower,
                                 const std::vector<double>& upper);
    // The bounds of the next order around the coefficients of the previous one: +-5 % for a0 and
    // a1 (each pair in ascending order), and +-|a_{i-1}|/10 for each further coefficient.
    static std::pair<std::vector<double>, std::vector<double>>
    boundsFrom(const std::vector<double>& previous);

    // The chosen fit of accepted, sorted points (see the class comment), its uncertainty judged
    // over `pixels` device pixels from start_pixel on. Throws CalibrationError when a fit cannot
    // be computed.
    static FitResult fitPoints(const std::vector<Point>& sorted, int start_pixel,
                               FitKind kind = FitKind::Bounded, int pixels = DETECTOR_PIXELS);
    // Reads, sorts, checks and fits the table without touching a device: no value when the
    // points are refused. Throws CalibrationError for a cell that is not a number or a fit that
    // cannot be computed.
    static std::optional<FitResult> computeFit(const Table& cal_table, int start_pixel,
                                               FitKind kind = FitKind::Bounded,
                                               int pixels = DETECTOR_PIXELS);

    // The text a coefficient is written with: rounded to 15 decimal places, then the shortest
    // text that reads back as the same double ("312.5", "-1.23456e-05"); zero is "0.0".
    static QString valueText(double coefficient);
    // Rounds to `decimals` places after the point, correctly (half to even on the exact value).
    static double roundDecimals(double value, int decimals);

    // The device's coefficients poly0 ... poly4 as it answers them; no value when one is not
    // answered (`failure` then names it: "poly2? was not answered").
    static std::optional<std::vector<double>> readCoefficients(const CommandSender& send,
                                                               QString* failure = nullptr);
    // Whether coefficients a device answered (poly0 ... poly4) are those a calibration wrote:
    // each written value as it was sent, the ones it did not write cleared to 0.
    static bool holdsWritten(const std::vector<double>& device, const std::vector<double>& written);

    // Writes coefficients read before a calibration back as poly0 ... poly4, each acknowledged:
    // Written, or Failed naming the step.
    WriteOutcome restore(const CommandSender& send, const std::vector<double>& previous) const;
    // A failed write in words: the step, and what the device holds now ("poly2 was not
    // acknowledged after the device took the clearing of poly0 and poly1: its calibration is
    // incomplete").
    static QString failureText(const WriteOutcome& outcome);
    // Whether an answer acknowledges the command `name` ("<poly1:0.1>" for poly1).
    static bool acknowledges(const std::optional<QString>& answer, const QString& name);

    // Every pause of the write goes through the sleeper (the default sleeps the thread).
    void setSleeper(Sleeper sleeper);
    // How the task fits the table (Bounded unless set).
    void setFitKind(FitKind kind) { fit_kind_ = kind; }
    FitKind fitKind() const { return fit_kind_; }

    // The calibration task: reads the points and refuses them (nothing sent), or fits them, reads
    // the device's coefficients poly0 ... poly4 (kept for a restore), clears them and writes the
    // chosen coefficients through `send`, emitting 1 on progress_signal after each command. Every
    // command must be acknowledged (the device echoes "<polyN:value>"); the first that is not
    // ends the task. The WriteOutcome goes out on result_signal. Throws CalibrationError before
    // any command when a cell is not a number or the fit cannot be computed.
    void fit(const CommandSender& send, int start_pixel, const Table& cal_table,
             const Emitter& result_signal, const Emitter& progress_signal,
             int pixels = DETECTOR_PIXELS) const;
    // The same against the spectrometer: its start_pixel, and its sendCommand for each command.
    void fit(Spectrometer& spectrometer, const Table& cal_table, const Emitter& result_signal,
             const Emitter& progress_signal) const;

private:
    void pause(double seconds) const;
    // Sends each command and checks its acknowledgement, pausing `before` and `after` it;
    // false with the failure set at the first that is not acknowledged.
    bool sendAll(const CommandSender& send, const QVector<std::pair<QString, QByteArray>>& commands,
                 double before, double after, const Emitter& progress_signal,
                 WriteOutcome& outcome) const;

    Sleeper sleeper_;
    FitKind fit_kind_ = FitKind::Bounded;
};

Q_DECLARE_METATYPE(CalibrationModel::WriteOutcome)
