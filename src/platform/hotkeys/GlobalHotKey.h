#pragma once

#include <QString>
#include <QtGlobal>
#include <utility>

/// A key combination in the stored vocabulary: a virtual key code as recorded and the recorded
/// 64-bit modifier mask, device bits included. A registered key reports exactly what it was given.
class GlobalHotKey final {
public:
    GlobalHotKey(quint32 keyCode, quint64 modifierFlags) : m_keyCode(keyCode), m_modifierFlags(modifierFlags) {}

    quint32 keyCode() const { return m_keyCode; }
    quint64 modifierFlags() const { return m_modifierFlags; }

    friend bool operator==(const GlobalHotKey&, const GlobalHotKey&) = default;

private:
    quint32 m_keyCode;
    quint64 m_modifierFlags;
};

/// Why a key could not be registered.
class HotKeyError final {
public:
    enum class Code {
        /// Another program (or an earlier registration of this one) holds the combination.
        AlreadyTaken,
        /// The key code names no key that can serve as a hot key (e.g. a modifier key).
        UnknownKey,
        /// The current keyboard layout has no key for it.
        NotOnKeyboard,
        /// The display does not offer global keys (not an X11 session).
        Unsupported,
        /// The display refused the key for another reason.
        Refused,
    };

    HotKeyError(Code code, QString localizedDescription)
        : m_code(code), m_localizedDescription(std::move(localizedDescription)) {}

    Code code() const { return m_code; }
    QString localizedDescription() const { return m_localizedDescription; }

private:
    Code m_code;
    QString m_localizedDescription;
};
