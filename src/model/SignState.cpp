/*
 * Converts a sign's state to and from its property-list dictionary: storedForm writes the two
 * Booleans and any preset, and fromStoredForm reads them back or yields nothing.
 */
#include "model/SignState.h"

PlistDict SignState::storedForm() const {
    PlistDict dict{{QStringLiteral("isConnected"), PlistValue::boolean(isConnected)},
                   {QStringLiteral("isOn"), PlistValue::boolean(isOn)}};
    if (preset) {
        dict.insert(QStringLiteral("preset"), preset->storedForm());
    }
    return dict;
}

std::optional<SignState> SignState::fromStoredForm(const PlistValue& stored) {
    const PlistDict* dict = stored.asDict();
    if (dict == nullptr) {
        return std::nullopt;
    }
    const PlistValue* isConnected = dict->value(QStringLiteral("isConnected"));
    const PlistValue* isOn = dict->value(QStringLiteral("isOn"));
    // Each key must exist and hold a Boolean, and asBool is checked here so that the dereferences
    // below never meet an empty optional.
    if (isConnected == nullptr || isOn == nullptr || !isConnected->asBool() || !isOn->asBool()) {
        return std::nullopt;
    }
    SignState state;
    state.isConnected = *isConnected->asBool();
    state.isOn = *isOn->asBool();
    if (const PlistValue* preset = dict->value(QStringLiteral("preset"))) {
        state.preset = SignPreset::fromStoredForm(*preset);
        // A preset entry that does not read rejects the whole state rather than being dropped.
        if (!state.preset) {
            return std::nullopt;
        }
    }
    return state;
}
