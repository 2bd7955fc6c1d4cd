#pragma once

#include "platform/foundation/PropertyList.h"

#include <QMetaType>
#include <QtGlobal>
#include <optional>

/// A global key in the stored vocabulary: the platform's virtual key code and the raw modifier mask
/// of the key event, device bits included (0x1A012A is Command, Option and Shift as recorded).
struct HotKey {
    quint16 keyCode = 0;
    quint64 modifierFlags = 0;

    /// "keyCode" then "modifierFlags": the form inside "presets.plist", "state.plist" and the
    /// user defaults.
    PlistDict storedForm() const;
    /// Both entries are required and must convert exactly to their types; other entries are ignored.
    static std::optional<HotKey> fromStoredForm(const PlistValue& stored);
};

Q_DECLARE_METATYPE(HotKey)
