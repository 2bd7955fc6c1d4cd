// libFuzzer target: any bytes as a property list, as the settings, preset and state files are read.
// Reading must end in a value or a refusal, in time and memory bounded by the input's size; what
// is read is written and read once more.
#include "platform/foundation/PropertyList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray xml(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    const std::optional<PlistValue> value = PropertyList::fromXml(xml, &error);
    if (!value) {
        return 0;
    }
    const std::optional<QByteArray> written = PropertyList::toXml(*value, &error);
    if (written && !PropertyList::fromXml(*written, &error)) {
        // What was written from a value must read back.
        __builtin_trap();
    }
    return 0;
}
