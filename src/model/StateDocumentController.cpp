#include "model/StateDocumentController.h"

#include "model/ApplicationFolder.h"
#include "platform/foundation/ApplicationShared.h"

namespace {

constexpr auto kStateFileName = "state.plist";

QString statePath(const QString& folder) {
    return folder + QLatin1Char('/') + QLatin1String(kStateFileName);
}

} // namespace

StateDocumentController& StateDocumentController::shared() {
    return ApplicationShared<StateDocumentController>::instance([] { return new StateDocumentController; });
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
