#pragma once

#include "model/HotKey.h"
#include "platform/hotkeys/GlobalHotKey.h"

#include <optional>

/// The bridge between a stored key and the hot-key service: the registered key whose key code (as
/// 16 bits) and modifier flags equal the stored ones, or none, also when nothing is stored.
std::optional<GlobalHotKey> registeredKeyFor(const std::optional<HotKey>& stored);

/// The stored form of a registered key: its key code's low 16 bits and its flags.
HotKey storedKeyFor(const GlobalHotKey& registered);
