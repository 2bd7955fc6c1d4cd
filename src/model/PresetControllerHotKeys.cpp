// Registration of the global hot keys from the presets and the settings.
#include "model/HotKeyActionTarget.h"
#include "model/PresetController.h"
#include "model/Settings.h"
#include "platform/foundation/Log.h"
#include "platform/hotkeys/GlobalHotKeyService.h"

#include <functional>

namespace {

/// What a key does: `act` on the shared action target, with the key service as the sender.
using KeyAction = std::function<void(HotKeyActionTarget& target, QObject* sender)>;

/// Registers `hotKey` for `act`; a failure is logged after `errorPrefix`. Says whether the key was
/// taken.
bool registerKey(const HotKey& hotKey, KeyAction act, const QString& errorPrefix) {
    std::optional<HotKeyError> error;
    auto& service = GlobalHotKeyService::shared();
    const auto registered = service.registerHotKey(
        hotKey.keyCode, hotKey.modifierFlags,
        [act = std::move(act), &service] {
            if (HotKeyActionTarget* target = HotKeyActionTarget::shared()) {
                act(*target, &service);
            }
        },
        &error);
    if (!registered) {
        Log::systemLog(errorPrefix + (error ? error->localizedDescription() : QString()));
    }
    return registered.has_value();
}

} // namespace

void PresetController::registerAllHotKeys() {
    GlobalHotKeyService::shared().unregisterAll();
    for (const SignPresetPtr& preset : presets()) {
        if (preset->hotKey()) {
            registerHotKey(preset);
        }
    }
    Settings& settings = Settings::shared();
    if (const std::optional<HotKey> offKey = settings.hotKey(settings.offHotKeyKey())) {
        registerOffKey(*offKey);
    }
    if (const std::optional<HotKey> windowKey = settings.hotKey(settings.windowHotKeyKey())) {
        registerWindowKey(*windowKey);
    }
}

void PresetController::registerHotKey(const SignPresetPtr& preset) {
    if (!preset || !preset->hotKey()) {
        return;
    }
    const HotKey hotKey = *preset->hotKey();
    // The registration holds the preset itself, so the key hands over exactly this object, also
    // after it left the list.
    if (!registerKey(
            hotKey, [preset](HotKeyActionTarget& target, QObject* sender) { target.activatePreset(sender, preset); },
            QStringLiteral("Error registering hot key for ") + preset->name() + QStringLiteral(": "))) {
        return;
    }
    Log::standardOutput(QStringLiteral("Success ") + preset->name() + QStringLiteral(": [\"keyCode\": ") +
                        QString::number(hotKey.keyCode) + QStringLiteral(", \"modifierFlags\": ") +
                        QString::number(hotKey.modifierFlags) + QStringLiteral("]"));
}

void PresetController::registerOffKey(const HotKey& hotKey) {
    registerKey(
        hotKey, [](HotKeyActionTarget& target, QObject* sender) { target.turnSignOff(sender); },
        QStringLiteral("Error registering sign off key: "));
}

void PresetController::registerWindowKey(const HotKey& hotKey) {
    registerKey(
        hotKey, [](HotKeyActionTarget& target, QObject* sender) { target.globalWindow(sender); },
        QStringLiteral("Error registering window key: "));
}
