// Any bytes served as the published version file must be read without a crash, and a version
// read from them must write a normalised text that reads back as the same version and text.
#include "app/ReleaseVersion.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const auto version = ReleaseVersion::fromVersionFile(bytes);
    if (!version)
        return 0;
    const QString text = version->toString();
    const auto back = ReleaseVersion::parse(text);
    if (!back || *back != *version || back->toString() != text)
        std::abort();
    return 0;
}
