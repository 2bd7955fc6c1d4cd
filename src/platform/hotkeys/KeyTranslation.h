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

/// "Ctrl+Alt+Shift+M": the combination as X11 users name it, for messages.
QString describe(quint32 keyCode, quint64 modifierFlags);

} // namespace KeyTranslation
