#include "StateDocumentController.h"

#include "ApplicationFolder.h"

namespace {

constexpr auto kStateFileName = "state.plist";

QString statePath(const QString& folder) {
    return folder + QLatin1Char('/') + QLatin1String(kStateFileName);
}

} // namespace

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
    if (isConnected == nullptr || isOn == nullptr || !isConnected->asBool() || !isOn->asBool()) {
        return std::nullopt;
    }
    SignState state;
    state.isConnected = *isConnected->asBool();
    state.isOn = *isOn->asBool();
    if (const PlistValue* preset = dict->value(QStringLiteral("preset"))) {
        state.preset = SignPreset::fromStoredForm(*preset);
        if (!state.preset) {
            return std::nullopt;
        }
    }
    return state;
}

StateDocumentController& StateDocumentController::shared() {
    static StateDocumentController controller;
    return controller;
}

SignState StateDocumentController::state() const {
    const auto folder = findOrCreateApplicationFolder();
    if (!folder) {
        return SignState();
    }
    const auto stored = readPropertyListFile(statePath(*folder));
    if (!stored) {
        return SignState();
    }
    return SignState::fromStoredForm(*stored).value_or(SignState());
}

void StateDocumentController::setState(const SignState& state) {
    if (const auto folder = findOrCreateApplicationFolder()) {
        writePropertyListFile(statePath(*folder), state.storedForm());
    }
    emit stateChanged();
}

void StateDocumentController::updateState(const std::function<void(SignState&)>& change) {
    SignState changed = state();
    change(changed);
    setState(changed);
}

void StateDocumentController::recordLitPreset(const SignPresetPtr& preset) {
    updateState([](SignState& changed) { changed.isOn = true; });
    updateState([&preset](SignState& changed) { changed.preset = preset; });
}
