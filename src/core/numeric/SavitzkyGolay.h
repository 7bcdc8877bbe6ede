#pragma once

#include <QVector>

#include <memory>

// Savitzky-Golay smoothing: every value is replaced by a least-squares polynomial of degree
// `order` fitted to a window of `points` neighbouring samples (unit spacing, no derivative).
//
// Inside the array the polynomial is evaluated at the window's centre. For an odd window the
// value at i comes from samples i - (points - 1) / 2 ... i + (points - 1) / 2; for an even
// window from samples i - points / 2 + 1 ... i + points / 2, evaluated half a sample after i.
// The first and the last points / 2 values (rounded down) come from one polynomial fitted to
// the first (respectively last) `points` samples and evaluated at those samples' positions.
//
// The weights depend only on (points, order): they are computed once, from a QR solve on a
// centred and scaled abscissa with an orthogonal polynomial basis, and kept in a cache shared by
// all threads.
class SavitzkyGolay {
public:
    // The weights of one window length and degree.
    struct Coefficients;

    SavitzkyGolay() = delete;

    // True when a window of `points` and a degree `order` can smooth `size` values:
    // 1 <= order < points <= size.
    static bool applicable(int size, int points, int order);

    // The smoothed copy of `data`. When `applicable` does not hold the values come back
    // unchanged (nothing is read outside the array).
    static QVector<double> smooth(const QVector<double>& data, int points, int order);

    // The cached weights for a window length and degree (1 <= order < points).
    static std::shared_ptr<const Coefficients> coefficients(int points, int order);
};
