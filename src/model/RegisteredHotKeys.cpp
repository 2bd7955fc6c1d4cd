/*
 * Translates between stored hot keys and the global service's registrations, by lookup one way and
 * plain conversion the other; neither function registers or unregisters anything.
 */
#include "model/RegisteredHotKeys.h"

#include "platform/hotkeys/GlobalHotKeyService.h"

std::optional<GlobalHotKey> registeredKeyFor(const std::optional<HotKey>& stored) {
    if (!stored) {
        return std::nullopt;
    }
    // The first match wins.
    for (const GlobalHotKey& registered : GlobalHotKeyService::shared().registeredHotKeys()) {
        if (static_cast<quint16>(registered.keyCode()) == stored->keyCode &&
            registered.modifierFlags() == stored->modifierFlags) {
            return registered;
        }
    }
    return std::nullopt;
}

HotKey storedKeyFor(const GlobalHotKey& registered) {
    return HotKey{static_cast<quint16>(registered.keyCode()), registered.modifierFlags()};
}
