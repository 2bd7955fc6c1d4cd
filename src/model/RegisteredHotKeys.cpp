#include "RegisteredHotKeys.h"

#include "GlobalHotKeyService.h"
#include "Settings.h"
#include "SignPreset.h"

std::optional<GlobalHotKey> registeredKeyFor(const std::optional<HotKey>& stored) {
    if (!stored) {
        return std::nullopt;
    }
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

// The bridges of SignPreset and Settings: no storage of their own, and nothing is registered.

std::optional<GlobalHotKey> SignPreset::registeredHotKey() const {
    return registeredKeyFor(hotKey());
}

void SignPreset::setRegisteredHotKey(const std::optional<GlobalHotKey>& key) {
    setHotKey(key ? std::optional<HotKey>(storedKeyFor(*key)) : std::nullopt);
    emit registeredHotKeyChanged();
}

std::optional<GlobalHotKey> Settings::registeredOffHotKey() const {
    return registeredKeyFor(hotKey(offHotKeyKey()));
}

void Settings::setRegisteredOffHotKey(const std::optional<GlobalHotKey>& key) {
    if (key) {
        update(storedKeyFor(*key), offHotKeyKey());
    }
    emit registeredOffHotKeyChanged();
}

std::optional<GlobalHotKey> Settings::registeredWindowHotKey() const {
    return registeredKeyFor(hotKey(windowHotKeyKey()));
}

void Settings::setRegisteredWindowHotKey(const std::optional<GlobalHotKey>& key) {
    if (key) {
        update(storedKeyFor(*key), windowHotKeyKey());
    }
    emit registeredWindowHotKeyChanged();
}
