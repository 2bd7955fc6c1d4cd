#pragma once

#include "SignPreset.h"

#include <QMetaType>
#include <QString>
#include <nlohmann/json_fwd.hpp>

/// Posted each time the sign is lit with a preset; the user info's "status" holds the SignStatus.
inline const QString signStatusDidChangeNotification = QStringLiteral("SignStatusDidChangeNotification");

/// What the sign shows: lit with a preset, or off. A value; the preset inside is shared.
class SignStatus final {
public:
    /// Off; needed to carry a status in a QVariant.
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

Q_DECLARE_METATYPE(SignStatus)
