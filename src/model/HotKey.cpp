/*
 * Converts a HotKey to and from its stored dictionary, refusing any stored value that lacks an
 * entry or does not fit.
 */
#include "model/HotKey.h"

#include <limits>

PlistDict HotKey::storedForm() const {
    return PlistDict{{QStringLiteral("keyCode"), PlistValue::unsignedInteger(keyCode)},
                     {QStringLiteral("modifierFlags"), PlistValue::unsignedInteger(modifierFlags)}};
}

std::optional<HotKey> HotKey::fromStoredForm(const PlistValue& stored) {
    const PlistDict* dict = stored.asDict();
    if (dict == nullptr) {
        return std::nullopt;
    }
    const PlistValue* keyCode = dict->value(QStringLiteral("keyCode"));
    const PlistValue* modifierFlags = dict->value(QStringLiteral("modifierFlags"));
    if (keyCode == nullptr || modifierFlags == nullptr) {
        return std::nullopt;
    }
    const auto code = keyCode->exactUInt64();
    const auto flags = modifierFlags->exactUInt64();
    // A key code of 65536 or more is refused rather than cut to 16 bits, while the flags may use
    // all 64 bits.
    if (!code || *code > std::numeric_limits<quint16>::max() || !flags) {
        return std::nullopt;
    }
    return HotKey{static_cast<quint16>(*code), *flags};
}
