/*
 * Stores a time series by column, keeping per-32-row blocks of lowest row, highest row and gap,
 * and turns a column into chart points. append() keeps the blocks and stretch starts current;
 * breakLine() only sets a flag that the next append() turns into a stretch start. drawn() reads
 * single rows or whole blocks and emits either every point or each bucket's extremes, with
 * not-a-number points breaking the line.
 */
#include "data/TimeSeries.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

void TimeSeries::reset(const QStringList& columns) {
    columns_ = columns;
    elapsed_.clear();
    msecs_.clear();
    values_ = QVector<QVector<double>>(columns.size());
    blocks_ = QVector<QVector<Block>>(columns.size());
    stretch_starts_.clear();
    break_pending_ = false;
}

void TimeSeries::append(double elapsed, const QDateTime& time,
                        const QVector<std::optional<double>>& values) {
    // A break before the first row is dropped, so row 0 never starts a stretch.
    if (break_pending_ && !elapsed_.isEmpty())
        stretch_starts_ << size();
    break_pending_ = false;
    elapsed_ << elapsed;
    msecs_ << time.toMSecsSinceEpoch();
    const int row = size() - 1;
    for (int c = 0; c < values_.size(); ++c) {
        // Columns the caller did not supply, and infinite values, are stored as NaN just like
        // missing ones.
        const std::optional<double> value = c < values.size() ? values.at(c) : std::nullopt;
        const bool empty = !value || !std::isfinite(*value);
        QVector<double>& column = values_[c];
        column << (empty ? NaN : *value);
        // Rows 0, 32, 64 and so on open a new block, so blocks_[c][r / BLOCK] covers rows r to r +
        // 31.
        if (row % BLOCK == 0)
            blocks_[c] << Block{};
        Block& block = blocks_[c].last();
        if (empty) {
            block.gap = true;
            continue;
        }
        // Compares against the stored row's value; on a tie the earlier row stays.
        if (block.low < 0 || *value < column[block.low])
            block.low = row;
        if (block.high < 0 || *value > column[block.high])
            block.high = row;
    }
}

QDateTime TimeSeries::time(int row) const {
    return QDateTime::fromMSecsSinceEpoch(msecs_.at(row));
}

std::optional<double> TimeSeries::value(int column, int row) const {
    const double value = values_.at(column).at(row);
    return std::isnan(value) ? std::nullopt : std::optional<double>(value);
}

bool TimeSeries::startsStretch(int row) const {
    return std::binary_search(stretch_starts_.begin(), stretch_starts_.end(), row);
}

QVector<QPointF> TimeSeries::drawn(int column, double from, double to, int buckets) const {
    QVector<QPointF> points;
    if (column < 0 || column >= values_.size() || isEmpty() || !(to >= from) || buckets < 1)
        return points;
    const QVector<double>& values = values_.at(column);
    // One row before and one after the range, so that the lines reach its edges.
    int first = int(std::lower_bound(elapsed_.begin(), elapsed_.end(), from) - elapsed_.begin());
    int end = int(std::upper_bound(elapsed_.begin(), elapsed_.end(), to) - elapsed_.begin());
    // For example, elapsed 0, 1, 2, 3, 4 with from 1.5 and to 2.5 gives first 2 and end 3, which
    // are widened to rows 1 to 3.
    first = std::max(first - 1, 0);
    end = std::min(end + 1, size());
    if (first >= end)
        return points;
    const auto add_break = [&points] {
        // Adds at most one NaN per gap, reusing the last x, so a run of empty cells gives a single
        // break.
        if (!points.isEmpty() && !std::isnan(points.last().y()))
            points << QPointF(points.last().x(), NaN);
    };

    // With at most two rows per bucket on average, bucketing would save nothing, so every row is
    // emitted.
    if (end - first <= 2 * buckets) {
        for (int row = first; row < end; ++row) {
            // A stretch ends where the next one starts.
            if (row > first && startsStretch(row))
                add_break();
            if (std::isnan(values[row]))
                add_break();
            else
                points << QPointF(elapsed_[row], values[row]);
        }
        return points;
    }

    const double width = (to - from) / buckets;
    const QVector<Block>& blocks = blocks_.at(column);
    // The lowest and highest row met so far in a bucket; emitted in time order.
    int low = -1;
    int high = -1;
    const auto consider = [&](int r) {
        if (low < 0 || values[r] < values[low])
            low = r;
        if (high < 0 || values[r] > values[high])
            high = r;
    };
    const auto emit_extremes = [&] {
        if (low < 0)
            return;
        // Emitting the earlier row first keeps x ascending, so the line passes through both
        // extremes in time order.
        const int early = std::min(low, high);
        const int late = std::max(low, high);
        points << QPointF(elapsed_[early], values[early]);
        if (late != early)
            points << QPointF(elapsed_[late], values[late]);
        low = high = -1;
    };
    const double* times = elapsed_.constData();
    int row = first;
    while (row < end) {
        // A stretch ends where the next one starts.
        if (row > first && startsStretch(row))
            add_break();
        const auto next = std::upper_bound(stretch_starts_.begin(), stretch_starts_.end(), row);
        // Buckets end at the next stretch start, so no bucket's extremes join points from both
        // sides of a break.
        const int stretch_end = next != stretch_starts_.end() && *next < end ? *next : end;
        while (row < stretch_end) {
            // The bucket of this row, and the first row of a later one.
            const double bucket = width > 0.0 ? std::floor((times[row] - from) / width) : 0.0;
            int bucket_end = stretch_end;
            if (width > 0.0)
                bucket_end = int(std::lower_bound(times + row, times + stretch_end,
                                                  from + (bucket + 1.0) * width) -
                                 times);
            // Always advances by at least one row, so rounding at an edge cannot stall the loop.
            bucket_end = std::max(bucket_end, row + 1);
            // Whole blocks without an empty cell count by their extremes; empty cells split the
            // bucket and break the line.
            for (int r = row; r < bucket_end;) {
                // A block counts whole only when it is aligned, inside the bucket and free of
                // gaps; its stored low and high rows stand in for all 32 rows.
                if (r % BLOCK == 0 && r + BLOCK <= bucket_end && !blocks[r / BLOCK].gap) {
                    consider(blocks[r / BLOCK].low);
                    consider(blocks[r / BLOCK].high);
                    r += BLOCK;
                    continue;
                }
                if (std::isnan(values[r])) {
                    emit_extremes();
                    add_break();
                } else {
                    consider(r);
                }
                ++r;
            }
            emit_extremes();
            row = bucket_end;
        }
    }
    return points;
}
