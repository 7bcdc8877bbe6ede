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
    stretch_starts_.clear();
    break_pending_ = false;
}

void TimeSeries::append(double elapsed, const QDateTime& time,
                        const QVector<std::optional<double>>& values) {
    if (break_pending_ && !elapsed_.isEmpty())
        stretch_starts_ << size();
    break_pending_ = false;
    elapsed_ << elapsed;
    msecs_ << time.toMSecsSinceEpoch();
    for (int c = 0; c < values_.size(); ++c) {
        const std::optional<double> value = c < values.size() ? values.at(c) : std::nullopt;
        values_[c] << (value && std::isfinite(*value) ? *value : NaN);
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
    first = std::max(first - 1, 0);
    end = std::min(end + 1, size());
    if (first >= end)
        return points;
    auto next_start = std::upper_bound(stretch_starts_.begin(), stretch_starts_.end(), first);
    const auto breaks_before = [&](int row) {
        if (next_start != stretch_starts_.end() && *next_start == row) {
            ++next_start;
            return true;
        }
        return false;
    };
    const auto add_break = [&points] {
        if (!points.isEmpty() && !std::isnan(points.last().y()))
            points << QPointF(points.last().x(), NaN);
    };

    if (end - first <= 2 * buckets) {
        for (int row = first; row < end; ++row) {
            if (breaks_before(row))
                add_break();
            if (std::isnan(values[row]))
                add_break();
            else
                points << QPointF(elapsed_[row], values[row]);
        }
        return points;
    }

    const double width = (to - from) / buckets;
    int row = first;
    while (row < end) {
        // The bucket of this row; rows before the range form a bucket of their own.
        const double bucket = width > 0.0 ? std::floor((elapsed_[row] - from) / width) : 0.0;
        int low = -1;
        int high = -1;
        bool gap = false;
        int r = row;
        for (; r < end; ++r) {
            const double b = width > 0.0 ? std::floor((elapsed_[r] - from) / width) : 0.0;
            if (b != bucket)
                break;
            if (r > row && startsStretch(r)) {
                gap = true;
                break;
            }
            if (std::isnan(values[r])) {
                gap = true;
                ++r;
                break;
            }
            if (low < 0 || values[r] < values[low])
                low = r;
            if (high < 0 || values[r] > values[high])
                high = r;
        }
        if (startsStretch(row) && row > first)
            add_break();
        if (low >= 0) {
            const int a = std::min(low, high);
            const int b = std::max(low, high);
            points << QPointF(elapsed_[a], values[a]);
            if (b != a)
                points << QPointF(elapsed_[b], values[b]);
        }
        if (gap)
            add_break();
        row = r;
    }
    return points;
}
