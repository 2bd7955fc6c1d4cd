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
    // Every status change writes this file twice, on the main thread, while the window and the
    // queue of kelvaro:// requests wait. Unlike the presets and the settings, which are the user's
    // own work and wait for the disk, the record is rewritten at every launch, so a power cut that
    // loses its last change loses nothing: it is left to the system's cache. Each write still goes
    // through a rename, so a reader sees the records whole and in the order they were written.
    write(state, AtomicWriteOption::Cached);
}

void StateDocumentController::setStateOnDisk(const SignState& state) {
    write(state, {});
}

void StateDocumentController::write(const SignState& state, AtomicWriteOptions options) {
    if (const auto folder = findOrCreateApplicationFolder()) {
        writePropertyListFile(statePath(*folder), state.storedForm(), options);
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
