// Registration of the global hot keys from the presets and the settings.
#include "GlobalHotKeyService.h"
#include "HotKeyActionTarget.h"
#include "Log.h"
#include "PresetController.h"
#include "Settings.h"

namespace {

using Action = void (HotKeyActionTarget::*)(QObject*);

/// Registers a key whose action takes only the key event; failures are logged after `prefix`.
void registerSettingsKey(const HotKey& hotKey, Action action, const QString& prefix) {
    std::optional<HotKeyError> error;
    auto& service = GlobalHotKeyService::shared();
    const auto registered = service.registerHotKey(
        hotKey.keyCode, hotKey.modifierFlags,
        [action, &service] {
            if (HotKeyActionTarget* target = HotKeyActionTarget::shared()) {
                (target->*action)(&service);
            }
        },
        &error);
    if (!registered) {
        Log::systemLog(prefix + (error ? error->localizedDescription() : QString()));
    }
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
    std::optional<HotKeyError> error;
    auto& service = GlobalHotKeyService::shared();
    // The registration holds the preset itself, so the key hands over exactly this object, also
    // after it left the list.
    const auto registered = service.registerHotKey(
        hotKey.keyCode, hotKey.modifierFlags,
        [preset, &service] {
            if (HotKeyActionTarget* target = HotKeyActionTarget::shared()) {
                target->activatePreset(&service, preset);
            }
        },
        &error);
    if (!registered) {
        Log::systemLog(QStringLiteral("Error registering hot key for ") + preset->name() + QStringLiteral(": ") +
                       (error ? error->localizedDescription() : QString()));
        return;
    }
    Log::standardOutput(QStringLiteral("Success ") + preset->name() + QStringLiteral(": [\"keyCode\": ") +
                        QString::number(hotKey.keyCode) + QStringLiteral(", \"modifierFlags\": ") +
                        QString::number(hotKey.modifierFlags) + QStringLiteral("]"));
}

void PresetController::registerOffKey(const HotKey& hotKey) {
    registerSettingsKey(hotKey, &HotKeyActionTarget::turnSignOff, QStringLiteral("Error registering sign off key: "));
}

void PresetController::registerWindowKey(const HotKey& hotKey) {
    registerSettingsKey(hotKey, &HotKeyActionTarget::globalWindow, QStringLiteral("Error registering window key: "));
}
