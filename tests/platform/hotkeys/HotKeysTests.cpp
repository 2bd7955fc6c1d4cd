#include "platform/hotkeys/GlobalHotKeyService.h"
#include "platform/hotkeys/InProcessHotKeyService.h"
#include "platform/hotkeys/KeyTranslation.h"
#include "platform/hotkeys/X11HotKeyService.h"

#include <QCoreApplication>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <limits>

namespace {

constexpr quint64 builtInMask = 0x1A012A; // Command, Option, Shift and the device bits of a recorded key
constexpr quint16 keyM = 46;
constexpr quint16 keyO = 31;
constexpr quint16 rightCommandKey = 54;

struct KeyCase {
    quint16 keyCode;
    KeyTranslation::Keysym keysym;
    const char* name;
};

} // namespace

TEST(KeyTranslation, StoredKeyCodesMapToTheKeysOfAPcKeyboard) {
    const KeyCase cases[] = {
        {0, XK_a, "A"},
        {3, XK_f, "F"},
        {13, XK_w, "W"},
        {31, XK_o, "O"},
        {46, XK_m, "M"},
        {0x12, XK_1, "1"},
        {0x1D, XK_0, "0"},
        {0x19, XK_9, "9"},
        {0x2F, XK_period, "."},
        {0x32, XK_grave, "`"},
        {0x2A, XK_backslash, "\\"},
        {0x7A, XK_F1, "F1"},
        {0x6F, XK_F12, "F12"},
        {0x5A, XK_F20, "F20"},
        {0x7B, XK_Left, "Left"},
        {0x7E, XK_Up, "Up"},
        {0x24, XK_Return, "Return"},
        {0x33, XK_BackSpace, "Backspace"},
        {0x75, XK_Delete, "Delete"},
        {0x72, XK_Insert, "Insert"},
        {0x79, XK_Page_Down, "Page Down"},
        {0x52, XK_KP_0, "Keypad 0"},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyTranslation::keysymForKeyCode(c.keyCode), c.keysym);
        EXPECT_EQ(KeyTranslation::keyCodeForKeysym(c.keysym), c.keyCode);
        EXPECT_EQ(KeyTranslation::keyName(c.keyCode), QString::fromUtf8(c.name));
    }
    // A shifted letter is the same key.
    EXPECT_EQ(KeyTranslation::keyCodeForKeysym(XK_M), keyM);

    // Modifier keys and unknown codes are no hot-key keys.
    for (const quint32 code : {54u, 55u, 56u, 57u, 58u, 59u, 0x3Fu, 0x34u, 0xFFFFu, 0x10000u}) {
        EXPECT_FALSE(KeyTranslation::keysymForKeyCode(code)) << code;
    }
    EXPECT_FALSE(KeyTranslation::keyCodeForKeysym(XK_Shift_L));
}

TEST(KeyTranslation, EveryKnownKeyTranslatesBothWaysToItself) {
    int known = 0;
    for (quint32 code = 0; code < 0x100; ++code) {
        if (const auto keysym = KeyTranslation::keysymForKeyCode(code)) {
            ++known;
            EXPECT_EQ(KeyTranslation::keyCodeForKeysym(*keysym), code) << code;
        }
    }
    // Letters, digits, punctuation, function keys, arrows, editing keys and the keypad.
    EXPECT_EQ(known, 26 + 10 + 11 + 20 + 4 + 11 + 17);
}

TEST(KeyTranslation, ModifierMasksFollowQtsConvention) {
    struct ModifierCase {
        quint64 flags;
        Qt::KeyboardModifiers modifiers;
        const char* description;
    } const cases[] = {
        {builtInMask, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, "Ctrl+Alt+Shift+M"},
        {0x100000, Qt::ControlModifier, "Ctrl+M"}, // Command
        {0x80000, Qt::AltModifier, "Alt+M"},       // Option
        {0x20000, Qt::ShiftModifier, "Shift+M"},   // Shift
        {0x40000, Qt::MetaModifier, "Super+M"},    // Control
        {0, {}, "M"},
        // Caps Lock, numeric pad, help, function and the device bits are not modifiers here.
        {0x10000 | 0x200000 | 0x400000 | 0x800000 | 0xFFFF, {}, "M"},
        {std::numeric_limits<quint64>::max(),
         Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier, "Super+Ctrl+Alt+Shift+M"},
    };
    for (const ModifierCase& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(KeyTranslation::modifiersForFlags(c.flags), c.modifiers);
        EXPECT_EQ(KeyTranslation::modifiersForFlags(KeyTranslation::flagsForModifiers(c.modifiers)), c.modifiers);
        EXPECT_EQ(KeyTranslation::describe(keyM, c.flags), QString::fromUtf8(c.description));
    }
    EXPECT_EQ(KeyTranslation::flagsForModifiers(KeyTranslation::modifiersForFlags(builtInMask)), 0x1A0000u);
    EXPECT_EQ(KeyTranslation::describe(rightCommandKey, 0x40000), "Super+Right Ctrl");
}

TEST(KeyTranslation, KeyPressesAreRecordedInTheStoredVocabulary) {
    struct PressCase {
        const char* what;
        quint32 keysym; // as Qt reports it in nativeVirtualKey; 0 for a synthetic event
        int qtKey;
        Qt::KeyboardModifiers held;
        quint16 keyCode;
        quint64 flags;
        const char* description;
    };
    const PressCase cases[] = {
        // Ctrl+Alt+Shift+M as the built-in keys were recorded.
        {"typed", XK_M, Qt::Key_M, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, keyM, builtInMask,
         "Ctrl+Alt+Shift+M"},
        {"synthetic", 0, Qt::Key_M, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, keyM, builtInMask,
         "Ctrl+Alt+Shift+M"},
        {"super", 0, Qt::Key_F5, Qt::MetaModifier, 0x60, 0x40101, "Super+F5"},
        {"no modifier", 0, Qt::Key_Escape, Qt::NoModifier, 0x35, 0x100, "Escape"},
        {"digit", 0, Qt::Key_1, Qt::ControlModifier, 0x12, 0x100108, "Ctrl+1"},
        // Modifier keys on their own, by side; their press does not always list them as held.
        {"left shift", XK_Shift_L, Qt::Key_Shift, Qt::NoModifier, 56, 0x20102, "Shift"},
        {"right shift", XK_Shift_R, Qt::Key_Shift, Qt::ShiftModifier, 60, 0x20104, "Right Shift"},
        {"right ctrl", XK_Control_R, Qt::Key_Control, Qt::NoModifier, rightCommandKey, 0x100110, "Right Ctrl"},
        {"ctrl with shift held", 0, Qt::Key_Control, Qt::ShiftModifier, 55, 0x12010A, "Ctrl+Shift"},
        {"caps lock", XK_Caps_Lock, Qt::Key_CapsLock, Qt::NoModifier, 57, 0x100, "Caps Lock"},
    };
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto keyCode = KeyTranslation::keyCodeForKeyPress(0, c.keysym, c.qtKey);
        ASSERT_EQ(keyCode, c.keyCode);
        EXPECT_EQ(KeyTranslation::recordedFlags(c.held, *keyCode), c.flags);
        EXPECT_EQ(KeyTranslation::describe(*keyCode, c.flags), QString::fromUtf8(c.description));
    }
    // A key the vocabulary has no code for records nothing.
    EXPECT_FALSE(KeyTranslation::keyCodeForKeyPress(0, 0, Qt::Key_VolumeUp));
    // Modifier keys are 54 to 63; the keys around them are not.
    EXPECT_FALSE(KeyTranslation::isModifierKeyCode(53));
    EXPECT_TRUE(KeyTranslation::isModifierKeyCode(54));
    EXPECT_TRUE(KeyTranslation::isModifierKeyCode(63));
    EXPECT_FALSE(KeyTranslation::isModifierKeyCode(64));
}

TEST(KeyTranslation, OnlyCombinationsThatLeaveOrdinaryKeysAloneMayBeGlobal) {
    struct AllowCase {
        const char* what;
        quint16 keyCode;
        quint64 flags;
        bool allowed;
    };
    constexpr quint16 keyA = 0x00;
    constexpr quint16 returnKey = 0x24;
    constexpr quint16 f1 = 0x7A;
    constexpr quint16 f20 = 0x5A;
    constexpr quint16 soundUp = 0x48;
    constexpr quint16 mute = 0x4A;
    constexpr quint16 keypadClear = 0x47;
    const AllowCase cases[] = {
        {"letter", keyA, 0x100, false},
        {"Shift+letter", keyA, 0x20102, false},
        {"Return", returnKey, 0x100, false},
        {"Shift+Return", returnKey, 0x20102, false},
        {"Escape", 0x35, 0x100, false},
        {"Ctrl+letter", keyA, 0x100108, true},
        {"Alt+letter", keyA, 0x80120, true},
        {"Super+letter", keyA, 0x40101, true},
        {"Ctrl+Alt+Shift+letter", keyA, builtInMask, true},
        {"Ctrl+Return", returnKey, 0x100108, true},
        {"F1", f1, 0x100, true},
        {"Shift+F20", f20, 0x20102, true},
        {"sound up", soundUp, 0x100, true},
        {"mute", mute, 0, true},
        {"the key before the media keys", keypadClear, 0x100, false},
        // A modifier key is never a global key on its own, whatever else is held.
        {"Shift alone", 56, 0x20102, false},
        {"Ctrl alone", 55, 0x100108, false},
        {"Ctrl+Alt", 58, 0x1801A8, false},
        {"Super alone", 59, 0x40101, false},
    };
    for (const AllowCase& c : cases) {
        EXPECT_EQ(KeyTranslation::isAllowedGlobalKey(c.keyCode, c.flags), c.allowed) << c.what;
    }
    EXPECT_TRUE(KeyTranslation::isFunctionKeyCode(f1));
    EXPECT_FALSE(KeyTranslation::isFunctionKeyCode(keyA));
}

class InProcessService : public ::testing::Test {
protected:
    static void runEventLoop() { QCoreApplication::processEvents(); }

    InProcessHotKeyService service;
};

TEST_F(InProcessService, RegisteredKeysKeepTheirExactMaskUntilAllAreUnregistered) {
    int fired = 0;
    const auto first = service.registerHotKey(keyM, builtInMask, [&] { ++fired; });
    const auto second = service.registerHotKey(keyO, std::numeric_limits<quint64>::max(), [] {});
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, GlobalHotKey(keyM, builtInMask));
    EXPECT_EQ(second->modifierFlags(), std::numeric_limits<quint64>::max());
    EXPECT_EQ(service.registeredHotKeys(),
              (QList<GlobalHotKey>{{keyM, builtInMask}, {keyO, std::numeric_limits<quint64>::max()}}));

    // A press matches on the modifiers, not on the device bits of the recording.
    EXPECT_TRUE(service.press(keyM, 0x1A0000));
    EXPECT_EQ(fired, 0) << "the action runs from the event loop, not inside the press";
    runEventLoop();
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(service.press(keyM, 0x180000)) << "Shift missing";

    service.unregisterAll();
    EXPECT_TRUE(service.registeredHotKeys().isEmpty());
    EXPECT_FALSE(service.press(keyM, builtInMask));
    runEventLoop();
    EXPECT_EQ(fired, 1);
}

TEST_F(InProcessService, SuspendedKeysStayRegisteredButDoNotFireUntilResumed) {
    int fired = 0;
    ASSERT_TRUE(service.registerHotKey(keyM, builtInMask, [&] { ++fired; }));

    service.suspend();
    service.suspend();
    EXPECT_TRUE(service.isSuspended());
    EXPECT_FALSE(service.press(keyM, builtInMask)) << "the grab is released";
    EXPECT_EQ(service.registeredHotKeys(), (QList<GlobalHotKey>{{keyM, builtInMask}}));
    // Registered while suspended: checked as usual, taken on resume.
    ASSERT_TRUE(service.registerHotKey(keyO, builtInMask, [&] { fired += 10; }));
    EXPECT_FALSE(service.registerHotKey(keyO, builtInMask, [] {})) << "already registered";
    EXPECT_FALSE(service.press(keyO, builtInMask));

    service.resume();
    EXPECT_TRUE(service.isSuspended()) << "suspensions nest";
    EXPECT_FALSE(service.press(keyM, builtInMask));
    // Another program takes one of them meanwhile: it cannot be taken again and leaves the table.
    service.takeByAnotherProgram(keyO, builtInMask);
    service.resume();
    EXPECT_FALSE(service.isSuspended());
    EXPECT_EQ(service.registeredHotKeys(), (QList<GlobalHotKey>{{keyM, builtInMask}}));
    EXPECT_TRUE(service.press(keyM, builtInMask));
    runEventLoop();
    EXPECT_EQ(fired, 1);

    // A resume without a suspend changes nothing.
    service.resume();
    EXPECT_FALSE(service.isSuspended());
    EXPECT_TRUE(service.press(keyM, builtInMask));
}

TEST_F(InProcessService, RefusedRegistrationsSayWhyAndHoldNothing) {
    struct RefusalCase {
        quint16 keyCode;
        quint64 flags;
        HotKeyError::Code code;
        QString description;
    };
    service.takeByAnotherProgram(keyO, builtInMask);
    ASSERT_TRUE(service.registerHotKey(keyM, builtInMask, [] {}));
    const RefusalCase cases[] = {
        {keyO, builtInMask, HotKeyError::Code::AlreadyTaken,
         "Ctrl+Alt+Shift+O is already in use by another application."},
        // The same combination recorded with other device bits is the same key.
        {keyM, 0x1A0000, HotKeyError::Code::AlreadyTaken,
         "Ctrl+Alt+Shift+M is already registered as a hot key of this application."},
        {rightCommandKey, builtInMask, HotKeyError::Code::UnknownKey,
         "Key code 54 is not a key that can be used as a global hot key."},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.description.toStdString());
        std::optional<HotKeyError> error;
        EXPECT_FALSE(service.registerHotKey(
            c.keyCode, c.flags, [] {}, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(error->localizedDescription(), c.description);
    }
    EXPECT_EQ(service.registeredHotKeys(), QList<GlobalHotKey>{GlobalHotKey(keyM, builtInMask)});

    service.releaseFromAnotherProgram(keyO, builtInMask);
    EXPECT_TRUE(service.registerHotKey(keyO, builtInMask, [] {}));
}

TEST_F(InProcessService, AnActionMayRebuildTheRegistrationsWhileItRuns) {
    int fired = 0;
    std::function<void()> rebuild = [&] {
        ++fired;
        service.unregisterAll();
        service.registerHotKey(keyM, builtInMask, rebuild);
    };
    ASSERT_TRUE(service.registerHotKey(keyM, builtInMask, rebuild));
    service.press(keyM, builtInMask);
    runEventLoop();
    service.press(keyM, builtInMask);
    runEventLoop();
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(service.registeredHotKeys().size(), 1);
}

TEST_F(InProcessService, APressQueuedBeforeUnregisteringDoesNothing) {
    int fired = 0;
    ASSERT_TRUE(service.registerHotKey(keyM, builtInMask, [&] { ++fired; }));
    service.press(keyM, builtInMask);
    service.unregisterAll();
    runEventLoop();
    EXPECT_EQ(fired, 0);
}

TEST(X11HotKeyService, OutsideAnX11SessionRegistrationFailsClearly) {
    // The test program runs on Qt's offscreen platform.
    X11HotKeyService service;
    std::optional<HotKeyError> error;
    EXPECT_FALSE(service.registerHotKey(
        keyM, builtInMask, [] {}, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), HotKeyError::Code::Unsupported);
    EXPECT_EQ(error->localizedDescription(),
              "Global hot keys need an X11 display (the xcb platform); this session uses \"offscreen\".");
    EXPECT_TRUE(service.registeredHotKeys().isEmpty());
    service.unregisterAll();
}
