#pragma once

#include "model/SignPreset.h"
#include "platform/foundation/NotificationCenter.h"

#include <QString>
#include <nlohmann/json_fwd.hpp>

/// What the sign shows: lit with a preset, or off. A value; the preset inside is shared.
class SignStatus final {
public:
    /// Off.
    SignStatus() = default;
    static SignStatus On(SignPresetPtr preset);
    static SignStatus Off();

    bool isOn() const { return m_isOn; }
    /// The lit preset; null when off.
    SignPresetPtr preset() const { return m_preset; }

    /// Off: {"on": false}. On: "on", "name", "emoji" and "color" as in the preset's dictionary
    /// form, never "hotKey".
    nlohmann::json jsonValue() const;

private:
    bool m_isOn = false;
    SignPresetPtr m_preset;
};

/// Posted on the default notification centre each time the sign is lit with a preset; carries the
/// new status.
inline const TypedNotificationName<SignStatus> signStatusDidChangeNotification{
    QStringLiteral("SignStatusDidChangeNotification")};
