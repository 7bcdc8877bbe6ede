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
