// libFuzzer target: any bytes as an update feed. Reading must end in a list of items or a refusal,
// in time and memory bounded by the feed's size, and the versions it lists compare without fault.
#include "platform/updater/Appcast.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray feed(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    const std::optional<QList<Appcast::Item>> items = Appcast::parse(feed, &error);
    if (!items) {
        return 0;
    }
    const QString current = QStringLiteral("1.0.0");
    for (const Appcast::Item& item : *items) {
        if (Appcast::isVersion(item.version)) {
            // Comparing both ways must agree.
            const int forward = Appcast::compareVersions(item.version, current);
            const int backward = Appcast::compareVersions(current, item.version);
            if ((forward > 0) != (backward < 0) || (forward == 0) != (backward == 0)) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
