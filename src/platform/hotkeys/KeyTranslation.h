#pragma once

#include <QString>
#include <QtCore/qnamespace.h>
#include <cstdint>
#include <optional>

/// Translation between the stored key vocabulary (the virtual key codes and modifier masks that
/// keys were recorded with on macOS, kept unchanged on disk) and X11 keys. Modifiers follow Qt's
/// own convention for that platform: Command = Ctrl, Option = Alt, Shift = Shift, Control = Super
/// (Qt::MetaModifier).
namespace KeyTranslation {

using Keysym = std::uint32_t;

/// Device-independent modifier bits of the stored mask.
inline constexpr quint64 shiftFlag = 0x20000;
inline constexpr quint64 controlFlag = 0x40000;
inline constexpr quint64 optionFlag = 0x80000;
inline constexpr quint64 commandFlag = 0x100000;

/// The X11 keysym of a stored key code (the unshifted symbol, e.g. XK_a for 0), or none for a code
/// that is not a key a hot key can use (modifier keys, unknown codes).
std::optional<Keysym> keysymForKeyCode(quint32 keyCode);

/// The stored key code of an X11 keysym; upper- and lower-case letters give the same code.
std::optional<quint16> keyCodeForKeysym(Keysym keysym);

/// A short readable name of a stored key code ("M", "F5", "Left"), or none when unknown.
std::optional<QString> keyName(quint32 keyCode);

/// The X11 side modifiers of a stored mask; every other bit (device bits, Caps Lock, numeric pad,
/// function) is ignored.
Qt::KeyboardModifiers modifiersForFlags(quint64 modifierFlags);

/// The device-independent stored mask of X11 side modifiers.
quint64 flagsForModifiers(Qt::KeyboardModifiers modifiers);

/// "Ctrl+Alt+Shift+M": the combination as X11 users name it, for messages and key fields. A
/// modifier key on its own is named too ("Shift", "Right Ctrl").
QString describe(quint32 keyCode, quint64 modifierFlags);

/// Key codes 54 to 63: both Commands, both Shifts, Caps Lock, both Options, both Controls, Fn.
/// None of them can serve as a global key on its own: a grab would take it from every program.
inline constexpr quint16 firstModifierKeyCode = 54;
inline constexpr quint16 lastModifierKeyCode = 63;
constexpr bool isModifierKeyCode(quint32 keyCode) {
    return keyCode >= firstModifierKeyCode && keyCode <= lastModifierKeyCode;
}

/// Whether a stored key code is a function key (F1 to F35).
bool isFunctionKeyCode(quint32 keyCode);

/// Whether a stored key code is a media key (sound up, sound down, mute).
constexpr bool isMediaKeyCode(quint32 keyCode) {
    constexpr quint32 soundUpKeyCode = 0x48;
    constexpr quint32 muteKeyCode = 0x4A;
    return keyCode >= soundUpKeyCode && keyCode <= muteKeyCode;
}

/// Whether a combination may become a global key: it holds Ctrl, Alt or Super, or its key is a
/// function or media key. Anything else (a letter, Return, Shift+letter, a modifier key alone)
/// would be taken away from every other program while it is grabbed.
bool isAllowedGlobalKey(quint32 keyCode, quint64 modifierFlags);

/// The stored key code of a key press as Qt reports it: modifier keys by their side, then the
/// key's unshifted symbol on this display's keyboard (from its scan code, on X11), then the
/// symbol it typed, then Qt's key. None for a key the vocabulary has no code for.
std::optional<quint16> keyCodeForKeyPress(quint32 nativeScanCode, quint32 nativeVirtualKey, int qtKey);

/// The stored mask of a key press as a key event of the recording platform carries it: the
/// device-independent bits of the modifiers held, one device bit per modifier for its left-hand
/// key (the right-hand one when that key is the one pressed, as Qt does not tell sides) and the
/// always-set device bit. Ctrl+Alt+Shift gives 0x1A012A.
quint64 recordedFlags(Qt::KeyboardModifiers modifiers, quint16 keyCode);

} // namespace KeyTranslation
