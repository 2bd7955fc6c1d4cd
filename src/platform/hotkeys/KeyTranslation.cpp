/*
 * Translates between the stored key vocabulary (key codes plus a 64-bit modifier mask with device
 * bits) and what X11 and Qt use: keysyms and Qt modifiers. Fixed tables map key codes to keysyms
 * and names, modifier keys to their Qt modifier and device bit, and mask flags to Qt modifiers in
 * display order. keyCodeForKeyPress and recordedFlags turn a live key event into a stored code and
 * mask. keysymForKeyCode and modifiersForFlags turn a stored combination into something a backend
 * can grab, and describe names it for messages.
 */
#include "platform/hotkeys/KeyTranslation.h"

#include <QGuiApplication>
#include <QStringList>
#include <X11/keysym.h>
#include <array>
#include <cstdlib>
#include <qguiapplication_platform.h>
#include <xcb/xcb_keysyms.h>

namespace {

// One ordinary key: its stored code, the X11 symbol grabbed for it, and its display name.
struct KeyRow {
    quint16 keyCode;
    KeyTranslation::Keysym keysym;
    const char* name;
};

// The virtual key codes of an ANSI keyboard as recorded on macOS, beside the unshifted X11 symbol of
// the same key on a PC keyboard. Help sits where PC keyboards have Insert, so it becomes Insert.
constexpr std::array keyTable{
    // Letters.
    KeyRow{0x00, XK_a, "A"},
    KeyRow{0x0B, XK_b, "B"},
    KeyRow{0x08, XK_c, "C"},
    KeyRow{0x02, XK_d, "D"},
    KeyRow{0x0E, XK_e, "E"},
    KeyRow{0x03, XK_f, "F"},
    KeyRow{0x05, XK_g, "G"},
    KeyRow{0x04, XK_h, "H"},
    KeyRow{0x22, XK_i, "I"},
    KeyRow{0x26, XK_j, "J"},
    KeyRow{0x28, XK_k, "K"},
    KeyRow{0x25, XK_l, "L"},
    KeyRow{0x2E, XK_m, "M"},
    KeyRow{0x2D, XK_n, "N"},
    KeyRow{0x1F, XK_o, "O"},
    KeyRow{0x23, XK_p, "P"},
    KeyRow{0x0C, XK_q, "Q"},
    KeyRow{0x0F, XK_r, "R"},
    KeyRow{0x01, XK_s, "S"},
    KeyRow{0x11, XK_t, "T"},
    KeyRow{0x20, XK_u, "U"},
    KeyRow{0x09, XK_v, "V"},
    KeyRow{0x0D, XK_w, "W"},
    KeyRow{0x07, XK_x, "X"},
    KeyRow{0x10, XK_y, "Y"},
    KeyRow{0x06, XK_z, "Z"},
    // Digits of the main block.
    KeyRow{0x1D, XK_0, "0"},
    KeyRow{0x12, XK_1, "1"},
    KeyRow{0x13, XK_2, "2"},
    KeyRow{0x14, XK_3, "3"},
    KeyRow{0x15, XK_4, "4"},
    KeyRow{0x17, XK_5, "5"},
    KeyRow{0x16, XK_6, "6"},
    KeyRow{0x1A, XK_7, "7"},
    KeyRow{0x1C, XK_8, "8"},
    KeyRow{0x19, XK_9, "9"},
    // Punctuation.
    KeyRow{0x18, XK_equal, "="},
    KeyRow{0x1B, XK_minus, "-"},
    KeyRow{0x1E, XK_bracketright, "]"},
    KeyRow{0x21, XK_bracketleft, "["},
    KeyRow{0x27, XK_apostrophe, "'"},
    KeyRow{0x29, XK_semicolon, ";"},
    KeyRow{0x2A, XK_backslash, "\\"},
    KeyRow{0x2B, XK_comma, ","},
    KeyRow{0x2C, XK_slash, "/"},
    KeyRow{0x2F, XK_period, "."},
    KeyRow{0x32, XK_grave, "`"},
    // Function keys.
    KeyRow{0x7A, XK_F1, "F1"},
    KeyRow{0x78, XK_F2, "F2"},
    KeyRow{0x63, XK_F3, "F3"},
    KeyRow{0x76, XK_F4, "F4"},
    KeyRow{0x60, XK_F5, "F5"},
    KeyRow{0x61, XK_F6, "F6"},
    KeyRow{0x62, XK_F7, "F7"},
    KeyRow{0x64, XK_F8, "F8"},
    KeyRow{0x65, XK_F9, "F9"},
    KeyRow{0x6D, XK_F10, "F10"},
    KeyRow{0x67, XK_F11, "F11"},
    KeyRow{0x6F, XK_F12, "F12"},
    KeyRow{0x69, XK_F13, "F13"},
    KeyRow{0x6B, XK_F14, "F14"},
    KeyRow{0x71, XK_F15, "F15"},
    KeyRow{0x6A, XK_F16, "F16"},
    KeyRow{0x40, XK_F17, "F17"},
    KeyRow{0x4F, XK_F18, "F18"},
    KeyRow{0x50, XK_F19, "F19"},
    KeyRow{0x5A, XK_F20, "F20"},
    // Arrows.
    KeyRow{0x7B, XK_Left, "Left"},
    KeyRow{0x7C, XK_Right, "Right"},
    KeyRow{0x7D, XK_Down, "Down"},
    KeyRow{0x7E, XK_Up, "Up"},
    // Editing and navigation keys.
    KeyRow{0x24, XK_Return, "Return"},
    KeyRow{0x30, XK_Tab, "Tab"},
    KeyRow{0x31, XK_space, "Space"},
    KeyRow{0x33, XK_BackSpace, "Backspace"},
    KeyRow{0x35, XK_Escape, "Escape"},
    KeyRow{0x75, XK_Delete, "Delete"},
    KeyRow{0x72, XK_Insert, "Insert"},
    KeyRow{0x73, XK_Home, "Home"},
    KeyRow{0x77, XK_End, "End"},
    KeyRow{0x74, XK_Page_Up, "Page Up"},
    KeyRow{0x79, XK_Page_Down, "Page Down"},
    // Numeric keypad.
    KeyRow{0x52, XK_KP_0, "Keypad 0"},
    KeyRow{0x53, XK_KP_1, "Keypad 1"},
    KeyRow{0x54, XK_KP_2, "Keypad 2"},
    KeyRow{0x55, XK_KP_3, "Keypad 3"},
    KeyRow{0x56, XK_KP_4, "Keypad 4"},
    KeyRow{0x57, XK_KP_5, "Keypad 5"},
    KeyRow{0x58, XK_KP_6, "Keypad 6"},
    KeyRow{0x59, XK_KP_7, "Keypad 7"},
    KeyRow{0x5B, XK_KP_8, "Keypad 8"},
    KeyRow{0x5C, XK_KP_9, "Keypad 9"},
    KeyRow{0x41, XK_KP_Decimal, "Keypad ."},
    KeyRow{0x43, XK_KP_Multiply, "Keypad *"},
    KeyRow{0x45, XK_KP_Add, "Keypad +"},
    KeyRow{0x4B, XK_KP_Divide, "Keypad /"},
    KeyRow{0x4C, XK_KP_Enter, "Keypad Enter"},
    KeyRow{0x4E, XK_KP_Subtract, "Keypad -"},
    KeyRow{0x51, XK_KP_Equal, "Keypad ="},
};

// Linear search of keyTable. A code not listed, such as a modifier key, gives null.
const KeyRow* rowForKeyCode(quint32 keyCode) {
    for (const KeyRow& row : keyTable) {
        if (row.keyCode == keyCode) {
            return &row;
        }
    }
    return nullptr;
}

constexpr quint16 capsLockKeyCode = 0x39;

// A modifier key: its stored code, its X11 symbol (0 when it has none), the Qt modifier it sets,
// the device bit recorded when it is the side pressed, and its name.
struct ModifierKeyRow {
    quint16 keyCode;
    KeyTranslation::Keysym keysym;
    Qt::KeyboardModifier modifier;
    quint64 deviceFlag;
    const char* name;
};

// The modifier keys as the recording platform numbers them, with their device bits. Command is
// Ctrl, Option is Alt and Control is Super here. Fn has no X11 key.
constexpr std::array modifierKeyTable{
    ModifierKeyRow{0x37, XK_Control_L, Qt::ControlModifier, 0x8, "Ctrl"},
    ModifierKeyRow{0x36, XK_Control_R, Qt::ControlModifier, 0x10, "Right Ctrl"},
    ModifierKeyRow{0x38, XK_Shift_L, Qt::ShiftModifier, 0x2, "Shift"},
    ModifierKeyRow{0x3C, XK_Shift_R, Qt::ShiftModifier, 0x4, "Right Shift"},
    ModifierKeyRow{0x3A, XK_Alt_L, Qt::AltModifier, 0x20, "Alt"},
    ModifierKeyRow{0x3D, XK_Alt_R, Qt::AltModifier, 0x40, "Right Alt"},
    ModifierKeyRow{0x3B, XK_Super_L, Qt::MetaModifier, 0x1, "Super"},
    ModifierKeyRow{0x3E, XK_Super_R, Qt::MetaModifier, 0x2000, "Right Super"},
    ModifierKeyRow{capsLockKeyCode, XK_Caps_Lock, Qt::NoModifier, 0, "Caps Lock"},
    ModifierKeyRow{0x3F, 0, Qt::NoModifier, 0, "Fn"},
};

// OR-ed into every mask that recordedFlags builds, whatever is held.
constexpr quint64 alwaysSetDeviceFlag = 0x100;

// Finds the row for a modifier key's stored code; ordinary keys give null.
const ModifierKeyRow* modifierKeyRow(quint32 keyCode) {
    for (const ModifierKeyRow& row : modifierKeyTable) {
        if (row.keyCode == keyCode) {
            return &row;
        }
    }
    return nullptr;
}

/// The left-hand modifier key of a Qt modifier.
const ModifierKeyRow* leftKeyOf(Qt::KeyboardModifier modifier) {
    // Returns the first row with that modifier, so each left-hand row must stay above its
    // right-hand partner. For NoModifier it would return the Caps Lock row, which is why callers
    // check the modifier first.
    for (const ModifierKeyRow& row : modifierKeyTable) {
        if (row.modifier == modifier) {
            return &row;
        }
    }
    return nullptr;
}

/// A modifier key press: Qt names the key, the typed symbol tells its side.
std::optional<quint16> modifierKeyCode(int qtKey, KeyTranslation::Keysym keysym) {
    // A matching symbol settles the side: Shift with the right-hand shift symbol gives the Right
    // Shift code. Rows with symbol 0 are skipped, so a 0 argument never matches Fn.
    for (const ModifierKeyRow& row : modifierKeyTable) {
        if (row.keysym != 0 && row.keysym == keysym) {
            return row.keyCode;
        }
    }
    // Without a matching symbol, the Qt key chooses the modifier and its left-hand key stands in.
    // AltGr counts as Alt, and non-modifier keys give none.
    Qt::KeyboardModifier modifier = Qt::NoModifier;
    switch (qtKey) {
    case Qt::Key_Control:
        modifier = Qt::ControlModifier;
        break;
    case Qt::Key_Shift:
        modifier = Qt::ShiftModifier;
        break;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        modifier = Qt::AltModifier;
        break;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        modifier = Qt::MetaModifier;
        break;
    case Qt::Key_CapsLock:
        return capsLockKeyCode;
    default:
        return std::nullopt;
    }
    // Never null, because each of the four modifiers chosen above has a row.
    return leftKeyOf(modifier)->keyCode;
}

/// The unshifted symbol of an X11 key code on the display's keyboard, when running on X11.
std::optional<KeyTranslation::Keysym> unshiftedKeysym(quint32 nativeScanCode) {
    // X11 key codes lie in 8 to 255, and anything outside cannot index the keyboard map.
    constexpr quint32 firstX11KeyCode = 8;
    constexpr quint32 lastX11KeyCode = 255;
    if (nativeScanCode < firstX11KeyCode || nativeScanCode > lastX11KeyCode) {
        return std::nullopt;
    }
    auto* application = qGuiApp;
    auto* x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) {
        return std::nullopt;
    }
    // The symbol table is allocated per call and freed right after the lookup. Column 0 is the
    // symbol without Shift, so Shift+1 still gives the 1 key.
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(x11->connection());
    if (symbols == nullptr) {
        return std::nullopt;
    }
    const xcb_keysym_t keysym = xcb_key_symbols_get_keysym(symbols, static_cast<xcb_keycode_t>(nativeScanCode), 0);
    xcb_key_symbols_free(symbols);
    if (keysym == XCB_NO_SYMBOL) {
        return std::nullopt;
    }
    return keysym;
}

/// The symbol of a Qt key that has no native codes (synthetic events).
std::optional<KeyTranslation::Keysym> keysymForQtKey(int qtKey) {
    constexpr int firstPrintable = 0x20;
    constexpr int lastPrintable = 0x7e;
    // Qt::Key_A is 'A', which lowers to 'a', and that number is XK_a as a keysym.
    if (qtKey >= firstPrintable && qtKey <= lastPrintable) {
        // Qt numbers printable keys by their upper-case Latin-1 character, X11 by the symbol.
        return static_cast<KeyTranslation::Keysym>(QChar::toLower(static_cast<char32_t>(qtKey)));
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F20) {
        // Both F-key ranges are contiguous, so Key_F5 maps to XK_F1 plus 4.
        return static_cast<KeyTranslation::Keysym>(XK_F1 + (qtKey - Qt::Key_F1));
    }
    // Backtab folds to Tab, and Qt's Enter is the keypad one.
    static constexpr std::array<std::pair<int, KeyTranslation::Keysym>, 16> others{{
        {Qt::Key_Left, XK_Left},
        {Qt::Key_Right, XK_Right},
        {Qt::Key_Up, XK_Up},
        {Qt::Key_Down, XK_Down},
        {Qt::Key_Return, XK_Return},
        {Qt::Key_Enter, XK_KP_Enter},
        {Qt::Key_Tab, XK_Tab},
        {Qt::Key_Backtab, XK_Tab},
        {Qt::Key_Backspace, XK_BackSpace},
        {Qt::Key_Escape, XK_Escape},
        {Qt::Key_Delete, XK_Delete},
        {Qt::Key_Insert, XK_Insert},
        {Qt::Key_Home, XK_Home},
        {Qt::Key_End, XK_End},
        {Qt::Key_PageUp, XK_Page_Up},
        {Qt::Key_PageDown, XK_Page_Down},
    }};
    for (const auto& [key, keysym] : others) {
        if (key == qtKey) {
            return keysym;
        }
    }
    return std::nullopt;
}

// Links a mask flag to a Qt modifier and to the name that describe prints.
struct ModifierRow {
    quint64 flag;
    Qt::KeyboardModifier modifier;
    const char* name;
};

// In the order X11 users write them: Super+Ctrl+Alt+Shift.
constexpr std::array modifierTable{
    ModifierRow{KeyTranslation::controlFlag, Qt::MetaModifier, "Super"},
    ModifierRow{KeyTranslation::commandFlag, Qt::ControlModifier, "Ctrl"},
    ModifierRow{KeyTranslation::optionFlag, Qt::AltModifier, "Alt"},
    ModifierRow{KeyTranslation::shiftFlag, Qt::ShiftModifier, "Shift"},
};

} // namespace

namespace KeyTranslation {

std::optional<Keysym> keysymForKeyCode(quint32 keyCode) {
    if (const KeyRow* row = rowForKeyCode(keyCode)) {
        return row->keysym;
    }
    return std::nullopt;
}

std::optional<quint16> keyCodeForKeysym(Keysym keysym) {
    // Upper-case letter symbols fold to lower case because keyTable lists letters in lower case,
    // so XK_Q finds the Q row.
    if (keysym >= XK_A && keysym <= XK_Z) {
        keysym += XK_a - XK_A;
    }
    for (const KeyRow& row : keyTable) {
        if (row.keysym == keysym) {
            return row.keyCode;
        }
    }
    return std::nullopt;
}

std::optional<QString> keyName(quint32 keyCode) {
    if (const KeyRow* row = rowForKeyCode(keyCode)) {
        return QString::fromLatin1(row->name);
    }
    return std::nullopt;
}

Qt::KeyboardModifiers modifiersForFlags(quint64 modifierFlags) {
    Qt::KeyboardModifiers modifiers;
    // Only the four flags in modifierTable count; device bits and other bits are ignored. A mask
    // with Command and a right-side device bit gives just ControlModifier.
    for (const ModifierRow& row : modifierTable) {
        if (modifierFlags & row.flag) {
            modifiers |= row.modifier;
        }
    }
    return modifiers;
}

quint64 flagsForModifiers(Qt::KeyboardModifiers modifiers) {
    quint64 flags = 0;
    // The inverse of modifiersForFlags, without device bits; recordedFlags adds those.
    for (const ModifierRow& row : modifierTable) {
        if (modifiers.testFlag(row.modifier)) {
            flags |= row.flag;
        }
    }
    return flags;
}

QString describe(quint32 keyCode, quint64 modifierFlags) {
    // Modifier names come first, in modifierTable's order, then the key. Command and Shift on the
    // A key give "Ctrl+Shift+A", and an unlisted code 200 gives "key code 200".
    QStringList parts;
    for (const ModifierRow& row : modifierTable) {
        if (modifierFlags & row.flag) {
            parts << QString::fromLatin1(row.name);
        }
    }
    if (const ModifierKeyRow* row = modifierKeyRow(keyCode)) {
        // The key itself is one of the modifiers: name it once, in its place, by its side.
        const qsizetype place =
            row->modifier != Qt::NoModifier ? parts.indexOf(QString::fromLatin1(leftKeyOf(row->modifier)->name)) : -1;
        // With Shift in the mask and the Right Shift key, "Shift" is replaced to give "Right
        // Shift". Caps Lock and Fn set no modifier, so they are appended, as in "Ctrl+Caps Lock".
        if (place >= 0) {
            parts[place] = QString::fromLatin1(row->name);
        } else {
            parts << QString::fromLatin1(row->name);
        }
    } else {
        parts << keyName(keyCode).value_or(QStringLiteral("key code %1").arg(keyCode));
    }
    return parts.join(QLatin1Char('+'));
}

bool isFunctionKeyCode(quint32 keyCode) {
    const std::optional<Keysym> keysym = keysymForKeyCode(keyCode);
    // keyTable holds F1 to F20, all inside the F1 to F35 symbol range checked here.
    return keysym && *keysym >= XK_F1 && *keysym <= XK_F35;
}

bool isAllowedGlobalKey(quint32 keyCode, quint64 modifierFlags) {
    // A modifier key alone is never allowed. Otherwise a Command, Option or Control flag qualifies
    // any key; without one, only function and media keys qualify. So Shift+A is refused and
    // Shift+F5 is allowed.
    if (isModifierKeyCode(keyCode)) {
        return false;
    }
    return (modifierFlags & (commandFlag | optionFlag | controlFlag)) != 0 || isFunctionKeyCode(keyCode) ||
           isMediaKeyCode(keyCode);
}

std::optional<quint16> keyCodeForKeyPress(quint32 nativeScanCode, quint32 nativeVirtualKey, int qtKey) {
    // Tried in order: a modifier key, the unshifted symbol of the scan code, the event's own
    // symbol, then the Qt key for synthetic events. The unshifted symbol comes before the event's
    // own because a shifted symbol such as the exclamation mark has no row in keyTable.
    if (const std::optional<quint16> modifier = modifierKeyCode(qtKey, nativeVirtualKey)) {
        return modifier;
    }
    if (const std::optional<Keysym> unshifted = unshiftedKeysym(nativeScanCode)) {
        if (const std::optional<quint16> code = keyCodeForKeysym(*unshifted)) {
            return code;
        }
    }
    // A zero virtual key means the event carries no native symbol.
    if (nativeVirtualKey != 0) {
        if (const std::optional<quint16> code = keyCodeForKeysym(nativeVirtualKey)) {
            return code;
        }
    }
    if (const std::optional<Keysym> keysym = keysymForQtKey(qtKey)) {
        return keyCodeForKeysym(*keysym);
    }
    return std::nullopt;
}

quint64 recordedFlags(Qt::KeyboardModifiers modifiers, quint16 keyCode) {
    const ModifierKeyRow* pressed = modifierKeyRow(keyCode);
    // Pressing Right Shift alone adds Shift even if Qt did not report it. The mask then holds the
    // shift flag, the always-set bit and Right Shift's device bit.
    if (pressed != nullptr && pressed->modifier != Qt::NoModifier) {
        // A modifier key's own press may not list it among the modifiers held.
        modifiers |= pressed->modifier;
    }
    quint64 flags = flagsForModifiers(modifiers) | alwaysSetDeviceFlag;
    for (const ModifierRow& row : modifierTable) {
        if (!modifiers.testFlag(row.modifier)) {
            continue;
        }
        // The side is known only for the key being pressed. Other held modifiers record their
        // left-hand device bit, so Ctrl held while A is pressed records the left Ctrl bit.
        const bool pressedThisSide = pressed != nullptr && pressed->modifier == row.modifier;
        flags |= pressedThisSide ? pressed->deviceFlag : leftKeyOf(row.modifier)->deviceFlag;
    }
    return flags;
}

} // namespace KeyTranslation
