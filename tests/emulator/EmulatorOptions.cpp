/*
 * Maps fault names to FrameFault values and back through one shared table, and turns two text
 * limits into a checked pair of integration times.
 */
#include "EmulatorOptions.h"

namespace {

struct FaultName {
    FrameFault fault;
    const char* name;
};

constexpr FaultName faultNames[] = {
    {FrameFault::Hang, "hang"},          {FrameFault::BadHead, "bad-head"},
    {FrameFault::BadTail, "bad-tail"},   {FrameFault::ShortFrame, "short-frame"},
    {FrameFault::OddBytes, "odd-bytes"},
};

} // namespace

std::optional<FrameFault> frameFaultFromName(const QString& name) {
    // Matching is exact and case-sensitive, so "Hang" gives no value while "hang" gives
    // FrameFault::Hang.
    for (const FaultName& entry : faultNames)
        if (name == QLatin1String(entry.name))
            return entry.fault;
    return std::nullopt;
}

QString frameFaultName(FrameFault fault) {
    for (const FaultName& entry : faultNames)
        if (entry.fault == fault)
            return QString::fromLatin1(entry.name);
    return {};
}

std::optional<std::pair<qint64, qint64>> itimeLimitsFrom(const QString& low, const QString& high) {
    bool lowValid = false;
    bool highValid = false;
    const qint64 min = low.toLongLong(&lowValid);
    const qint64 max = high.toLongLong(&highValid);
    // Text that is not a whole number fails, as do a negative MIN or a MAX below MIN; "5" and "5"
    // give a single allowed time.
    if (!lowValid || !highValid || min < 0 || max < min)
        return std::nullopt;
    return std::make_pair(min, max);
}
