#pragma once

#include <QDateTime>
#include <QPointF>
#include <QStringList>
#include <QVector>

#include <optional>

// Band values against time, one row per spectrum, every row kept: a run of an hour at 150
// spectra a second is 540 000 rows. Rows come in time order. A break (the device lost and back,
// a new run) makes the next row begin a new stretch: a line drawn through the series stops
// before it instead of joining across the gap.
class TimeSeries {
public:
    TimeSeries() = default;
    explicit TimeSeries(const QStringList& columns) { reset(columns); }

    // Empties the series and names its value columns.
    void reset(const QStringList& columns);
    void clear() { reset(columns_); }

    const QStringList& columns() const { return columns_; }
    int size() const { return int(elapsed_.size()); }
    bool isEmpty() const { return elapsed_.isEmpty(); }

    // Adds a row: seconds since the series began, the clock time, one value per column (missing
    // ones and those beyond the columns are ignored; an empty value stays empty).
    void append(double elapsed, const QDateTime& time,
                const QVector<std::optional<double>>& values);
    // The next row begins a new stretch.
    void breakLine() { break_pending_ = true; }

    double elapsed(int row) const { return elapsed_.at(row); }
    QDateTime time(int row) const;
    // No value for an empty cell.
    std::optional<double> value(int column, int row) const;
    bool startsStretch(int row) const;
    // The whole column, an empty cell as not-a-number.
    const QVector<double>& column(int column) const { return values_.at(column); }

    // What a chart draws of a column between `from` and `to` seconds: every row when there are
    // at most two per bucket, else per bucket of (to - from) / buckets seconds its lowest and
    // highest value in time order. A not-a-number point stands between stretches and where
    // cells are empty, so that no line is drawn across them. Rows just outside the range are
    // included so that lines reach its edges.
    QVector<QPointF> drawn(int column, double from, double to, int buckets) const;

private:
    // Per column, per block of BLOCK rows: its lowest and highest row (-1 while all are empty)
    // and whether any cell is empty, so that a long series is drawn without reading every row.
    static constexpr int BLOCK = 32;
    struct Block {
        int low = -1;
        int high = -1;
        bool gap = false;
    };

    QStringList columns_;
    QVector<QVector<Block>> blocks_;
    QVector<double> elapsed_;
    QVector<qint64> msecs_; // since the epoch
    QVector<QVector<double>> values_;
    QVector<int> stretch_starts_; // rows, ascending
    bool break_pending_ = false;
};
