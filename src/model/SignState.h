#pragma once

#include "model/SignPreset.h"
#include "platform/foundation/PropertyList.h"

#include <QMetaType>
#include <optional>

/// What the sign shows, as recorded in "state.plist". A value: every read of the document gives a
/// new one, and the preset inside is a new object too.
struct SignState {
    bool isConnected = false;
    bool isOn = false;
    SignPresetPtr preset;

    /// "isConnected", "isOn" and, when there is a preset, "preset" in its stored form.
    PlistDict storedForm() const;
    /// Both Booleans are required; a "preset" entry that is present must read as a whole preset.
    static std::optional<SignState> fromStoredForm(const PlistValue& stored);
};

Q_DECLARE_METATYPE(SignState)
