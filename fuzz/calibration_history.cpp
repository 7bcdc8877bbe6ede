// One line of the calibration history on arbitrary bytes: it must not crash, and a line it
// accepts must write out as one line that reads back as the same entry.

#include "FuzzCheck.h"
#include "data/CalibrationHistory.h"

#include <QByteArray>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray line(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const std::optional<CalibrationHistory::Entry> entry = CalibrationHistory::fromLine(line);
    if (!entry)
        return 0;
    check(!entry->device.isEmpty());
    check(entry->date.isValid());

    // Written again, the entry is exactly one line (the file is read line by line).
    const QByteArray written = CalibrationHistory::toLine(*entry);
    check(written.endsWith('\n'));
    check(written.count('\n') == 1);
    const std::optional<CalibrationHistory::Entry> back = CalibrationHistory::fromLine(written);
    check(back.has_value());
    check(back->device == entry->device);
    check(back->identity.name() == entry->identity.name());
    check(back->identity.serial() == entry->identity.serial());
    check(back->date == entry->date);
    check(sameValues(back->before, entry->before));
    check(sameValues(back->after, entry->after));
    check(sameValue(back->rms, entry->rms));
    check(back->lamp == entry->lamp);
    check(back->points.size() == entry->points.size());
    for (int i = 0; i < entry->points.size(); ++i) {
        check(sameValue(back->points[i].first, entry->points[i].first));
        check(sameValue(back->points[i].second, entry->points[i].second));
    }
    return 0;
}
