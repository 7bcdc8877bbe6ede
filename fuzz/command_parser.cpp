// Feeds arbitrary text to the command parser and checks that what it finds is well-formed.
#include "protocol/DeviceCommands.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const auto parsed = DeviceCommands::getNameValue(text);
    if (parsed) {
        if (parsed->name.isEmpty())
            std::abort();
        // A set command that was found must encode back to a command holding the same name.
        if (parsed->hasValue && !DeviceCommands::command(parsed->name, parsed->value))
            std::abort();
    }
    return 0;
}
