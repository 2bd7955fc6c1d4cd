// The General and Presets panes on the offscreen platform, with the in-process hot-key service:
// what Edit / Save stores and registers, what the fields show, launch at login, and the preset
// table following the store.
#include "model/PresetController.h"
#include "model/Settings.h"
#include "platform/autostart/LoginItem.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/hotkeys/InProcessHotKeyService.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RecordingActionTarget.h"
#include "tests/support/UiTestEnvironment.h"
#include "view_controllers/preferences/GeneralPreferencesViewController.h"
#include "view_controllers/preferences/HotKeyTableCellView.h"
#include "view_controllers/preferences/PresetsPreferencesViewController.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTableView>
#include <QtTest/QTest>
#include <X11/keysym.h>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <kelvaro/version.h>

namespace {

// Key codes and modifier flags in the stored form that Settings and HotKey hold. The tests compare
// against these constants directly, so typing Qt::Key_O with ctrlAltShiftHeld into a field must
// give exactly keyO and ctrlAltShift.
constexpr quint64 ctrlAltShift = 0x1A012A;
constexpr quint16 keyJ = 38;
constexpr quint16 keyK = 40;
constexpr quint16 keyO = 31;
constexpr quint16 keyF = 3;
constexpr quint16 keyM = 46;
// The Qt modifiers that go with ctrlAltShift in synthetic key events.
constexpr Qt::KeyboardModifiers ctrlAltShiftHeld = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;

// Returns an empty array when the file cannot be opened. Two reads of a missing file therefore
// compare equal, and the byte-for-byte "unchanged" checks still hold when no file was ever
// written.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// A key press as the display reports it, with the symbol that tells a modifier key's side.
void press(QWidget* widget, int qtKey, quint32 keysym, Qt::KeyboardModifiers held = Qt::NoModifier) {
    // The QKeyEvent arguments after the modifiers are the native scan code, native virtual key and
    // native modifiers. The keysym goes in the virtual-key slot, so a field can tell left from
    // right. sendEvent delivers synchronously to the widget, whatever has the focus.
    QKeyEvent event(QEvent::KeyPress, qtKey, held, 0, keysym, 0);
    QApplication::sendEvent(widget, &event);
}

/// A combination typed into a key field, and whether a global key may be made of it.
struct TypedCase {
    const char* what;
    int qtKey;
    Qt::KeyboardModifiers held;
    // Whether recording keeps the combination: allowed cases show their description in the field,
    // refused ones leave it empty and explain why in the note.
    bool allowed;
    // The text the field shows for an allowed case, and the start of the refusal note for a
    // refused one, as in "Shift+A would be taken".
    const char* description;
};

// Without Ctrl, Alt or Super only function keys are allowed: anything else would be taken away from
// every other program while it is grabbed. (Return and Escape alone save and cancel.)
const TypedCase typedCases[] = {
    {"letter", Qt::Key_A, Qt::NoModifier, false, "A"},
    {"Shift+letter", Qt::Key_A, Qt::ShiftModifier, false, "Shift+A"},
    {"digit", Qt::Key_1, Qt::NoModifier, false, "1"},
    {"Space", Qt::Key_Space, Qt::NoModifier, false, "Space"},
    {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, false, "Shift+Return"},
    {"Shift+Escape", Qt::Key_Escape, Qt::ShiftModifier, false, "Shift+Escape"},
    {"arrow", Qt::Key_Left, Qt::NoModifier, false, "Left"},
    {"Ctrl+letter", Qt::Key_A, Qt::ControlModifier, true, "Ctrl+A"},
    {"Alt+letter", Qt::Key_A, Qt::AltModifier, true, "Alt+A"},
    {"Super+letter", Qt::Key_A, Qt::MetaModifier, true, "Super+A"},
    {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, true, "Ctrl+Return"},
    {"function key", Qt::Key_F5, Qt::NoModifier, true, "F5"},
    {"Shift+function key", Qt::Key_F12, Qt::ShiftModifier, true, "Shift+F12"},
};

/// The WCAG 2 contrast ratio of two colours.
double contrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& color) {
        // Each sRGB channel is linearized: values up to 0.03928 are divided by 12.92, and larger
        // ones follow the power curve. The weights then give relative luminance.
        const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
    };
    const double first = luminance(a);
    const double second = luminance(b);
    // The larger luminance goes on top, so the ratio is at least 1. White against black gives (1 +
    // 0.05) / (0 + 0.05) = 21, and two equal colours give 1.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

/// What is drawn in a rectangle of a picture: its most common colour (the background), and the
/// pixel that stands out most from it (the core of the text drawn there, if any) with its contrast.
struct Drawn {
    QColor background;
    QColor ink;
    double contrast = 1.0;
};

// Inclusive bounds: QRect's bottom() and right() are the last row and column inside the rectangle.
Drawn drawnIn(const QImage& image, const QRect& rect) {
    QHash<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // Alpha is forced to full, so pixels that differ only in alpha count as one colour.
            ++counts[image.pixel(x, y) | 0xff000000U];
        }
    }
    Drawn drawn;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            // Only a strictly larger count replaces the leader, so a tie goes to whichever colour
            // the QHash yields first, in an order that is not specified.
            drawn.background = QColor(it.key());
        }
    }
    // The ink starts as the background with the default contrast of 1.0. If no pixel beats it, the
    // result reads as nothing drawn, which is what nothingDrawn checks for.
    drawn.ink = drawn.background;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (const double contrast = contrastRatio(QColor(it.key()), drawn.background); contrast > drawn.contrast) {
            drawn.contrast = contrast;
            drawn.ink = QColor(it.key());
        }
    }
    return drawn;
}

/// What a widget's window shows inside the widget (less its frame), as drawn.
Drawn drawnInside(QWidget* widget, int inset) {
    QWidget* window = widget->window();
    const QImage image = window->grab().toImage();
    // grab() returns device pixels, while widget geometry is logical, so the rectangle is scaled
    // by the image's ratio. With a ratio of 2, a logical rect at (10, 10) of size 50×20 becomes
    // (20, 20) of size 100×40.
    const qreal ratio = image.devicePixelRatio();
    // The inset is taken off each side to skip the frame. An inset of 3 on a 100×30 widget samples
    // 94×24 starting 3 pixels in.
    const QRect rect(widget->mapTo(window, QPoint(inset, inset)), widget->size() - QSize(2 * inset, 2 * inset));
    return drawnIn(image, QRect((QPointF(rect.topLeft()) * ratio).toPoint(), (QSizeF(rect.size()) * ratio).toSize()));
}

/// What a screen reader is given as a widget's description.
QString accessibleDescription(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    // A widget with no accessible interface gives an empty string, which compares equal to an
    // empty description.
    return accessible ? accessible->text(QAccessible::Description) : QString();
}

/// The dark palette that Qt's Fusion style takes under a dark desktop theme (Qt 6.4 with the GTK
/// platform theme and Adwaita:dark), with its own disabled colours.
QPalette fusionDarkPalette() {
    QPalette palette;
    const struct {
        QPalette::ColorRole role;
        QRgb normal;
        QRgb disabled;
    } colors[] = {
        {QPalette::WindowText, 0xf0f0f0, 0x828282},
        {QPalette::Button, 0x323232, 0x323232},
        {QPalette::Light, 0x4b4b4b, 0x4b4b4b},
        {QPalette::Midlight, 0x2a2a2a, 0x2a2a2a},
        {QPalette::Dark, 0x212121, 0xbebebe},
        {QPalette::Mid, 0x262626, 0x262626},
        {QPalette::Text, 0xf0f0f0, 0x828282},
        {QPalette::BrightText, 0x4b4b4b, 0x4b4b4b},
        {QPalette::ButtonText, 0xf0f0f0, 0x828282},
        {QPalette::Base, 0x242424, 0x323232},
        {QPalette::Window, 0x323232, 0x323232},
        {QPalette::AlternateBase, 0x2a2a2a, 0x2a2a2a},
        {QPalette::PlaceholderText, 0x828282, 0x828282},
    };
    for (const auto& color : colors) {
        // Active and Inactive both get the normal colour, and Disabled gets its own. The colours
        // of the idle, disabled hot-key fields therefore come from the third column.
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, color.role, QColor(color.normal));
        }
        palette.setColor(QPalette::Disabled, color.role, QColor(color.disabled));
    }
    return palette;
}

/// Enough contrast for text (WCAG AA), and what a note that says nothing leaves (nothing drawn).
constexpr double readableContrast = 4.5;
// An idle note must stay below this ratio, meaning no pixel in it stands out from the background.
constexpr double nothingDrawn = 1.2;

/// A key stored before refusals existed: Shift+A.
constexpr quint16 keyA = 0;
// The modifier flags stored for Shift alone, which the field shows as "Shift+A" together with
// keyA. Recording refuses this combination today, so it can only come from a stored value.
constexpr quint64 shiftOnly = 0x20102;

/// A pane's view shown in an active window of its own, as the preferences window would hold it.
class PaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings are initialized before the presets are saved, and all keys are registered last.
        // Panes built afterwards therefore show registered keys, and the in-process service
        // already holds the sign-off, window and preset keys.
        Settings::shared().initialize();
        presets = environment.savePresets({"A", "B", "C"});
        PresetController::shared().registerAllHotKeys();
    }
    void show(QWidget* view) {
        // The window is activated and the test waits until it is active, because focus checks such
        // as hasFocus() fail in a window that is not active. The helper uses ASSERT, so callers
        // wrap it in ASSERT_NO_FATAL_FAILURE.
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    }
    InProcessHotKeyService& hotKeys() { return UiTestEnvironment::hotKeys(); }
    std::optional<HotKey> stored(const QString& key) { return Settings::shared().hotKey(key); }
    // The combinations currently registered with the in-process service. The tests check
    // membership in this list, not its order.
    QList<GlobalHotKey> registered() { return hotKeys().registeredHotKeys(); }

    UiTestEnvironment environment;
    QList<SignPresetPtr> presets;
    // Records the actions and preset calls that fired hot keys deliver. The tests read it after
    // processEvents() has run.
    RecordingActionTarget target;
    // Captures what is written to the system log, for the login-item messages checked below.
    LogCapture log;
};

class GeneralPaneTest : public PaneTest {
protected:
    void SetUp() override {
        PaneTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(show(pane.view()));
    }
    // A member of the derived fixture, built after the base fixture's members and destroyed before
    // them, so the pane never outlives the test environment.
    GeneralPreferencesViewController pane;
};

} // namespace

TEST(GeneralPane, VersionTextNamesVersionAndBuild) {
    // The static helper is checked alone; the loaded field below must use the build's own version
    // and build-number macros.
    EXPECT_EQ(GeneralPreferencesViewController::versionText("1.2", "8"), "Kelvaro Version 1.2 (8)");
    UiTestEnvironment environment;
    GeneralPreferencesViewController pane;
    pane.loadViewIfNeeded();
    EXPECT_EQ(pane.versionField()->text(),
              QStringLiteral("Kelvaro Version " KELVARO_VERSION_STRING " (" KELVARO_BUILD_NUMBER ")"));
}

TEST_F(GeneralPaneTest, EditThenSaveStoresTheRecordedKeyAndRegistersAllAfresh) {
    struct KeyCase {
        const char* what;
        QPushButton* button;
        HotKeyRecordingField* field;
        QString settingsKey;
        quint16 oldKeyCode;
        QString action;
        // A function, so each check reads the pane's editing state at that moment rather than a
        // value copied earlier.
        std::function<bool()> editing;
    };
    // Preset A gets M, so after each Save the test can check that preset keys were registered
    // again along with the edited one.
    presets.at(0)->setHotKey(HotKey{keyM, ctrlAltShift});
    PresetController::shared().registerAllHotKeys();
    const KeyCase cases[] = {
        {"sign off", pane.offEditSaveButton(), pane.offHotKeyField(), Settings::shared().offHotKeyKey(), keyO,
         "turnSignOff", [this] { return pane.offEditing(); }},
        {"show window", pane.windowEditSaveButton(), pane.windowHotKeyField(), Settings::shared().windowHotKeyKey(),
         keyF, "globalWindow", [this] { return pane.windowEditing(); }},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        target.calls.clear();
        // At load the field shows the registered key and is idle.
        EXPECT_EQ(c.field->text(), c.oldKeyCode == keyO ? "Ctrl+Alt+Shift+O" : "Ctrl+Alt+Shift+F");
        EXPECT_FALSE(c.field->isEnabled());
        EXPECT_EQ(c.button->text(), "Edit");

        c.button->click();
        EXPECT_TRUE(c.editing());
        EXPECT_TRUE(c.field->isEnabled());
        EXPECT_TRUE(c.field->hasFocus());
        EXPECT_EQ(c.button->text(), "Save");
        // While the field records, the registered combination does not fire: it is recorded.
        EXPECT_FALSE(hotKeys().press(c.oldKeyCode, ctrlAltShift));
        QTest::keyClick(c.field, Qt::Key_O, ctrlAltShiftHeld);
        // Typing O records a key code and modifier flags equal to the registered off key, which
        // fixes the mapping from Qt key events to the stored form.
        EXPECT_EQ(c.field->hotKey(), GlobalHotKey(keyO, ctrlAltShift));
        QTest::keyClick(c.field, Qt::Key_K, ctrlAltShiftHeld);
        EXPECT_EQ(c.field->text(), "Ctrl+Alt+Shift+K");
        // Either no value is stored yet or it is not K; before Save, K must not appear in the
        // settings.
        EXPECT_FALSE(stored(c.settingsKey) && stored(c.settingsKey)->keyCode == keyK) << "nothing stored before Save";

        c.button->click();
        EXPECT_FALSE(c.editing());
        EXPECT_FALSE(c.field->isEnabled());
        EXPECT_EQ(c.button->text(), "Edit");
        EXPECT_EQ(c.field->text(), "Ctrl+Alt+Shift+K");
        ASSERT_TRUE(stored(c.settingsKey));
        EXPECT_EQ(stored(c.settingsKey)->keyCode, keyK);
        EXPECT_EQ(stored(c.settingsKey)->modifierFlags, ctrlAltShift);
        // The new key works; the one it replaced went back to the desktop.
        EXPECT_TRUE(registered().contains(GlobalHotKey(keyK, ctrlAltShift)));
        EXPECT_FALSE(registered().contains(GlobalHotKey(c.oldKeyCode, ctrlAltShift)));
        EXPECT_FALSE(hotKeys().press(c.oldKeyCode, ctrlAltShift));
        EXPECT_TRUE(hotKeys().press(keyK, ctrlAltShift));
        // The hot key's action is handled in the event loop, so events are processed before
        // target's actions are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(target.actions(), QStringList{c.action});
        // The presets' keys were registered again too.
        EXPECT_TRUE(registered().contains(GlobalHotKey(keyM, ctrlAltShift)));

        // Move the next case's key out of the way of K.
        hotKeys().unregisterAll();
        Settings::shared().update(HotKey{keyJ, ctrlAltShift}, c.settingsKey);
        PresetController::shared().registerAllHotKeys();
    }
}

TEST_F(GeneralPaneTest, EndOfEditingCancelsAndSavingNothingKeepsTheKeyInForce) {
    // A snapshot of the defaults file taken before any edits. The check at the end compares the
    // bytes, so even writing the same values back would fail it.
    const QByteArray defaultsBefore = readAll(environment.folders().configHome() + "/Kelvaro/defaults.plist");
    auto* field = pane.offHotKeyField();
    auto* button = pane.offEditSaveButton();

    // Edit, type, then leave the field: nothing is stored and the field shows the key in force.
    button->click();
    QTest::keyClick(field, Qt::Key_K, ctrlAltShiftHeld);
    // Moving the focus to another button ends the edit of the off key the same way leaving the
    // field does, which cancels it.
    pane.windowEditSaveButton()->setFocus();
    EXPECT_FALSE(pane.offEditing());
    EXPECT_FALSE(field->isEnabled());
    EXPECT_EQ(button->text(), "Edit");
    EXPECT_EQ(field->text(), "Ctrl+Alt+Shift+O");
    // Recording suspends the hot-key service, and cancelling the edit must resume it.
    EXPECT_FALSE(hotKeys().isSuspended());

    // Emptied with Backspace, or a modifier key alone: nothing is stored.
    const std::function<void()> entries[] = {
        [&] { QTest::keyClick(field, Qt::Key_Backspace); },
        [&] { press(field, Qt::Key_Shift, XK_Shift_L, Qt::ShiftModifier); },
        [&] { press(field, Qt::Key_Control, XK_Control_R); },
    };
    for (const auto& enter : entries) {
        button->click();
        enter();
        button->click();
        EXPECT_FALSE(pane.offEditing());
        EXPECT_EQ(field->text(), "Ctrl+Alt+Shift+O");
        EXPECT_EQ(stored(Settings::shared().offHotKeyKey())->keyCode, keyO);
        EXPECT_TRUE(registered().contains(GlobalHotKey(keyO, ctrlAltShift)));
    }
    EXPECT_EQ(readAll(environment.folders().configHome() + "/Kelvaro/defaults.plist"), defaultsBefore);

    // Ending the edit of one key leaves the other alone.
    pane.windowEditSaveButton()->click();
    // The end-of-editing signal for the off field arrives while only the window key is being
    // edited, and it must not cancel that edit.
    pane.controlTextDidEndEditing(field);
    EXPECT_TRUE(pane.windowEditing());
}

TEST_F(GeneralPaneTest, CombinationsThatWouldTakeAnOrdinaryKeyAreRefusedAndSayWhy) {
    HotKeyRecordingField* field = pane.offHotKeyField();
    QPushButton* button = pane.offEditSaveButton();
    const QString offKey = Settings::shared().offHotKeyKey();
    for (const TypedCase& c : typedCases) {
        SCOPED_TRACE(c.what);
        button->click();
        QTest::keyClick(field, Qt::Key(c.qtKey), c.held);
        // Typing alone neither saves nor cancels, so each later check runs with the edit still
        // open.
        ASSERT_TRUE(pane.offEditing()) << "typing records, it neither saves nor cancels";
        if (c.allowed) {
            EXPECT_EQ(field->text(), c.description);
            EXPECT_TRUE(field->refusal().isEmpty());
        } else {
            // A refused combination leaves the field with no hot key and empty text, so Save has
            // nothing new to store.
            EXPECT_FALSE(field->hotKey());
            EXPECT_EQ(field->text(), "");
            EXPECT_TRUE(pane.offNoteLabel()->text().startsWith(QString(c.description) + " would be taken"))
                << pane.offNoteLabel()->text().toStdString();
        }
        button->click();
        EXPECT_FALSE(pane.offEditing());
        EXPECT_TRUE(field->refusal().isEmpty()) << "the reason goes with the edit";
        // Once the edit ends, the refusal reason is gone. A refused case leaves "Not saved…" with
        // the key in force, and an allowed one leaves the note empty.
        EXPECT_EQ(pane.offNoteLabel()->text(), c.allowed ? "" : "Not saved. The key is still Ctrl+Alt+Shift+O.");
        if (c.allowed) {
            EXPECT_EQ(field->text(), c.description);
            EXPECT_NE(stored(offKey)->keyCode, keyO);
            EXPECT_TRUE(registered().contains(GlobalHotKey(stored(offKey)->keyCode, stored(offKey)->modifierFlags)));
            // Back to the built-in key for the next case.
            Settings::shared().update(HotKey{keyO, ctrlAltShift}, offKey);
            PresetController::shared().registerAllHotKeys();
            field->setHotKey(Settings::shared().registeredOffHotKey());
        } else {
            EXPECT_EQ(field->text(), "Ctrl+Alt+Shift+O");
            EXPECT_EQ(stored(offKey)->keyCode, keyO);
            EXPECT_EQ(stored(offKey)->modifierFlags, ctrlAltShift);
        }
    }
}

TEST_F(GeneralPaneTest, ARefusalIsWrittenUnderTheFieldAndGivenAsItsDescription) {
    struct KeyCase {
        const char* what;
        HotKeyRecordingField* field;
        QPushButton* button;
        HotKeyNoteLabel* note;
        // The row below the note, used to show that showing the note does not shift the layout.
        QWidget* nextRow; // must not move when the note speaks
        const char* keyInForce;
    };
    const KeyCase cases[] = {
        {"sign off", pane.offHotKeyField(), pane.offEditSaveButton(), pane.offNoteLabel(), pane.windowHotKeyField(),
         "Ctrl+Alt+Shift+O"},
        {"show window", pane.windowHotKeyField(), pane.windowEditSaveButton(), pane.windowNoteLabel(),
         pane.offEditSaveButton(), "Ctrl+Alt+Shift+F"},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect nextRowBefore = c.nextRow->geometry();
        const QSize viewBefore = pane.view()->size();
        const QString idleDescription = accessibleDescription(c.field);
        // Measured with no inset, so the whole label is sampled. A ratio below nothingDrawn means
        // the idle note draws no visible text.
        EXPECT_LT(drawnInside(c.note, 0).contrast, nothingDrawn) << "an idle note says nothing";

        c.button->click();
        QTest::keyClick(c.field, Qt::Key_A, Qt::ShiftModifier);
        // Written under the field, readable, and what a screen reader hears of the focused field.
        const QString reason = c.note->text();
        EXPECT_TRUE(reason.startsWith("Shift+A would be taken from every program.")) << reason.toStdString();
        EXPECT_TRUE(c.note->isVisible());
        // The note's top edge is at or below the field's bottom edge; both geometries are in their
        // parent's coordinates.
        EXPECT_GE(c.note->geometry().top(), c.field->geometry().bottom());
        EXPECT_GE(drawnInside(c.note, 0).contrast, readableContrast);
        EXPECT_EQ(accessibleDescription(c.field), reason);
        // The note has its space reserved, so showing text moves nothing. The pane's size is
        // checked on the next line for the same reason.
        EXPECT_EQ(c.nextRow->geometry(), nextRowBefore) << "the rows below stay where they were";
        EXPECT_EQ(pane.view()->size(), viewBefore);

        // A combination that is allowed takes the reason away.
        QTest::keyClick(c.field, Qt::Key_K, ctrlAltShiftHeld);
        EXPECT_EQ(c.note->text(), "");
        EXPECT_LT(drawnInside(c.note, 0).contrast, nothingDrawn);
        EXPECT_EQ(accessibleDescription(c.field), idleDescription);

        // Refused again, then Return: nothing is saved, and that is said, also to the screen reader
        // on the button that has the focus next.
        QTest::keyClick(c.field, Qt::Key_A, Qt::ShiftModifier);
        // Return saves; with a refused combination pending nothing is stored, the note says why,
        // and the focus moves to the button.
        QTest::keyClick(c.field, Qt::Key_Return);
        const QString notSaved = QStringLiteral("Not saved. The key is still %1.").arg(c.keyInForce);
        EXPECT_EQ(c.note->text(), notSaved);
        EXPECT_GE(drawnInside(c.note, 0).contrast, readableContrast);
        EXPECT_TRUE(c.button->hasFocus());
        // The button that receives the focus carries the same message as its accessible
        // description, so the screen reader announces it.
        EXPECT_EQ(accessibleDescription(c.button), notSaved);
        EXPECT_EQ(c.nextRow->geometry(), nextRowBefore);

        // The next edit starts afresh; leaving it says nothing.
        c.button->click();
        EXPECT_EQ(c.note->text(), "");
        // Starting a new edit clears both the note and the button's description. Escape then
        // cancels with nothing said.
        EXPECT_EQ(accessibleDescription(c.button), "");
        QTest::keyClick(c.field, Qt::Key_Escape);
        EXPECT_EQ(c.note->text(), "");
        EXPECT_EQ(c.field->text(), c.keyInForce);
    }
}

TEST_F(GeneralPaneTest, StoredKeysReadAsTextOnLightAndDarkPalettes) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // As a theme gives it to the window (the application's palette reaches shown windows only
        // while the event loop runs, which a test does not).
        pane.view()->setPalette(dark ? fusionDarkPalette() : QApplication::palette());
        for (HotKeyRecordingField* field : {pane.offHotKeyField(), pane.windowHotKeyField()}) {
            ASSERT_FALSE(field->isEnabled()) << "idle";
            // An inset of 3 skips the field's frame, so the background found is the field's fill
            // and the ink is the text drawn on it.
            const Drawn drawn = drawnInside(field, 3);
            EXPECT_GE(drawn.contrast, readableContrast)
                << drawn.ink.name().toStdString() << " on " << drawn.background.name().toStdString();
            // A lightness below 128 is taken as dark, and it must match the palette that was set,
            // proving the field was drawn with the palette and not a fixed colour.
            EXPECT_EQ(drawn.background.lightness() < 128, dark) << "drawn with the palette";
        }
    }
}

TEST_F(GeneralPaneTest, AKeyStoredBeforeIsLeftAsItIs) {
    // Shift+A, as an older version or a hand-edited file may hold it: loaded, registered, shown, and
    // kept through an Edit and Save that records nothing new.
    Settings::shared().update(HotKey{keyA, shiftOnly}, Settings::shared().windowHotKeyKey());
    PresetController::shared().registerAllHotKeys();
    EXPECT_TRUE(registered().contains(GlobalHotKey(keyA, shiftOnly)));
    // A new pane is built so it loads the key stored just above.
    GeneralPreferencesViewController fresh;
    ASSERT_NO_FATAL_FAILURE(show(fresh.view()));
    EXPECT_EQ(fresh.windowHotKeyField()->text(), "Shift+A");
    fresh.windowEditSaveButton()->click();
    // Edit then Save with nothing typed: the field has no new combination, so the stored Shift+A
    // is kept rather than refused or cleared.
    fresh.windowEditSaveButton()->click();
    EXPECT_EQ(fresh.windowHotKeyField()->text(), "Shift+A");
    EXPECT_EQ(stored(Settings::shared().windowHotKeyKey())->keyCode, keyA);
    EXPECT_EQ(stored(Settings::shared().windowHotKeyKey())->modifierFlags, shiftOnly);
    EXPECT_TRUE(registered().contains(GlobalHotKey(keyA, shiftOnly)));
}

TEST_F(GeneralPaneTest, ReturnSavesAndEscapeCancelsWithoutBeingRecorded) {
    HotKeyRecordingField* field = pane.windowHotKeyField();
    QPushButton* button = pane.windowEditSaveButton();
    const QString windowKey = Settings::shared().windowHotKeyKey();

    button->click();
    QTest::keyClick(field, Qt::Key_K, ctrlAltShiftHeld);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(pane.windowEditing());
    EXPECT_EQ(button->text(), "Edit");
    EXPECT_EQ(field->text(), "Ctrl+Alt+Shift+K");
    EXPECT_EQ(stored(windowKey)->keyCode, keyK);
    EXPECT_TRUE(registered().contains(GlobalHotKey(keyK, ctrlAltShift)));
    // After Return the focus goes to the key's own button, so the keyboard user keeps their place.
    EXPECT_TRUE(button->hasFocus()) << "the keyboard carries on from the key's button";

    // Return at once saves nothing new; Escape cancels what was typed.
    for (const Qt::Key ending : {Qt::Key_Return, Qt::Key_Escape}) {
        button->click();
        // Only Escape gets a new combination typed first, so the test shows that Escape discards
        // it. Return with nothing typed must keep K.
        if (ending == Qt::Key_Escape) {
            QTest::keyClick(field, Qt::Key_J, ctrlAltShiftHeld);
        }
        QTest::keyClick(field, ending);
        EXPECT_FALSE(pane.windowEditing());
        EXPECT_FALSE(field->isRecording());
        EXPECT_EQ(field->text(), "Ctrl+Alt+Shift+K");
        EXPECT_EQ(stored(windowKey)->keyCode, keyK);
        EXPECT_EQ(stored(windowKey)->modifierFlags, ctrlAltShift);
        EXPECT_TRUE(button->hasFocus());
    }
    // Keypad Enter saves as Return does.
    button->click();
    QTest::keyClick(field, Qt::Key_J, ctrlAltShiftHeld);
    // Keypad Enter is sent with KeypadModifier, as the display reports it, and it must save just
    // as Return does.
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(pane.windowEditing());
    EXPECT_EQ(stored(windowKey)->keyCode, keyJ);
}

TEST_F(GeneralPaneTest, OnlyButtonsTaggedZeroOrOneEdit) {
    QPushButton tagTwo;
    // Only the tag values 0 and 1 select a key. Here tag 2, a button with no tag, and a plain
    // QObject tagged 0 must each leave both keys idle.
    tagTwo.setProperty(GeneralPreferencesViewController::tagProperty, 2);
    QPushButton untagged;
    QObject notAButton;
    notAButton.setProperty(GeneralPreferencesViewController::tagProperty, 0);
    for (QObject* sender : {static_cast<QObject*>(&tagTwo), static_cast<QObject*>(&untagged), &notAButton}) {
        pane.editSave(sender);
        EXPECT_FALSE(pane.offEditing());
        EXPECT_FALSE(pane.windowEditing());
        EXPECT_FALSE(pane.offHotKeyField()->isEnabled());
        EXPECT_EQ(pane.offEditSaveButton()->text(), "Edit");
    }
}

TEST_F(GeneralPaneTest, TheSliderStoresTheBrightnessAndShowsItAtLoad) {
    EXPECT_EQ(pane.brightnessSlider()->value(), 100) << "the registered default";
    pane.brightnessSlider()->setValue(40);
    // The slider value is stored as a float under the brightness key, so 40 reads back as exactly
    // 40.0f.
    EXPECT_EQ(UserDefaults::standard().floatForKey(Settings::shared().brightnessKey()), 40.0f);

    // The value is written directly, so the new pane's slider shows it at load.
    UserDefaults::standard().setFloat(25.0f, Settings::shared().brightnessKey());
    GeneralPreferencesViewController another;
    another.loadViewIfNeeded();
    EXPECT_EQ(another.brightnessSlider()->value(), 25);
    EXPECT_EQ(UserDefaults::standard().floatForKey(Settings::shared().brightnessKey()), 25.0f)
        << "loading stores nothing";
}

TEST_F(GeneralPaneTest, LaunchAtLoginWritesAndRemovesTheAutostartEntry) {
    const QString entry = environment.folders().configHome() + "/autostart/kelvaro.desktop";
    // The entry path resolves under the test's config home, so nothing touches the real autostart
    // folder.
    ASSERT_EQ(LoginItem::entryPath(LoginItem::applicationId()), entry);
    QCheckBox* box = pane.autoStartCheckButton();
    EXPECT_FALSE(box->isChecked());

    box->click();
    EXPECT_TRUE(box->isChecked());
    const QString contents = QString::fromUtf8(readAll(entry));
    EXPECT_TRUE(contents.startsWith("[Desktop Entry]\n")) << contents.toStdString();
    // The launcher path sits in double quotes on its own Exec line.
    EXPECT_TRUE(contents.contains("\nExec=\"" + LoginItem::launcherPath() + "\"\n")) << contents.toStdString();
    EXPECT_TRUE(LoginItem::isEnabled(LoginItem::applicationId()));
    EXPECT_EQ(log.systemLog(), QStringList{"Successfully add login item."});

    // A pane loaded now shows the entry.
    {
        GeneralPreferencesViewController another;
        another.loadViewIfNeeded();
        EXPECT_TRUE(another.autoStartCheckButton()->isChecked());
    }

    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_EQ(log.systemLog().last(), "Successfully remove login item.");

    // An entry switched off in the desktop's settings is shown as off.
    ASSERT_TRUE(QDir().mkpath(environment.folders().configHome() + "/autostart"));
    QFile hidden(entry);
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    // An entry with Hidden=true must load as unchecked, even though the file exists.
    hidden.write("[Desktop Entry]\nType=Application\nExec=kelvaro\nHidden=true\n");
    hidden.close();
    GeneralPreferencesViewController another;
    another.loadViewIfNeeded();
    EXPECT_FALSE(another.autoStartCheckButton()->isChecked());
}

TEST_F(GeneralPaneTest, TheCheckBoxGoesBackWhenTheEntryCannotBeChanged) {
    const QString folder = environment.folders().configHome() + "/autostart";
    QCheckBox* box = pane.autoStartCheckButton();

    // A file where the folder should be: the entry cannot be written.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    box->click();
    // On failure the check box returns to its previous state, and the failure is logged instead of
    // the success message.
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(log.systemLog(), QStringList{"Failed to add login item."});
    ASSERT_TRUE(QFile::remove(folder));

    // A folder with something in it where the entry should be: it cannot be removed.
    box->click();
    ASSERT_TRUE(box->isChecked());
    const QString entry = folder + "/kelvaro.desktop";
    ASSERT_TRUE(QFile::remove(entry));
    // A non-empty directory takes the entry's name, so removing the entry fails and the box stays
    // checked.
    ASSERT_TRUE(QDir().mkpath(entry + "/inside"));
    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(log.systemLog().last(), "Failed to remove login item.");
}

TEST(LoginItem, TheLauncherPathIsQuotedForTheExecLine) {
    UiTestEnvironment environment;
    const QString entry = LoginItem::entryPath("kelvaro");
    struct QuoteCase {
        QString path;
        QString exec;
    };
    const QuoteCase cases[] = {
        {"/opt/Kelvaro App/bin/kelvaro", R"(Exec="/opt/Kelvaro App/bin/kelvaro")"},
        {R"(/tmp/a"b$c`d\e%f/kelvaro)", R"(Exec="/tmp/a\\"b\\$c\\`d\\\\e%%f/kelvaro")"},
    };
    for (const QuoteCase& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ASSERT_TRUE(LoginItem::setEnabled("kelvaro", true, c.path));
        EXPECT_TRUE(QString::fromUtf8(readAll(entry)).contains("\n" + c.exec + "\n")) << readAll(entry).toStdString();
    }
    // A path that cannot stand on one line is refused and the entry stays as it was.
    const QByteArray before = readAll(entry);
    QString error;
    // A newline in the path would start a new line in the entry, here a Hidden key, so setEnabled
    // returns false, fills error, and leaves the file untouched.
    EXPECT_FALSE(LoginItem::setEnabled("kelvaro", true, "/tmp/x\nHidden=true", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(entry), before);
}

namespace {

// Creates missing parent folders and truncates any existing file. ASSERT needs a void function, so
// a failure to open only returns from this helper.
void writeFile(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// An entry as a user might keep it: a delay, an environment prefix, a comment and an action.
const QByteArray usersEntry = "[Desktop Entry]\n"
                              "# started late, after the panel\n"
                              "Type=Application\n"
                              "Name=Kelvaro\n"
                              "Exec=env QT_SCALE_FACTOR=2 \"/opt/kelvaro/bin/kelvaro\"\n"
                              "X-GNOME-Autostart-Delay=10\n"
                              "\n"
                              "[Desktop Action Quiet]\n"
                              "Exec=kelvaro kelvaro://p?n=Off\n"
                              "Hidden=true\n";
// The same switched off: the two keys set in its own group, every other line as it was.
const QByteArray usersEntryOff = "[Desktop Entry]\n"
                                 "# started late, after the panel\n"
                                 "Type=Application\n"
                                 "Name=Kelvaro\n"
                                 "Exec=env QT_SCALE_FACTOR=2 \"/opt/kelvaro/bin/kelvaro\"\n"
                                 "X-GNOME-Autostart-Delay=10\n"
                                 "Hidden=true\n"
                                 "X-GNOME-Autostart-enabled=false\n"
                                 "\n"
                                 "[Desktop Action Quiet]\n"
                                 "Exec=kelvaro kelvaro://p?n=Off\n"
                                 "Hidden=true\n";
// And on again.
const QByteArray usersEntryOn =
    QByteArray(usersEntryOff)
        .replace("Hidden=true\nX-GNOME-Autostart-enabled=false", "Hidden=false\nX-GNOME-Autostart-enabled=true");

QByteArray generatedEntry(const QString& launcher, bool marked = true) {
    // A fresh entry as written by LoginItem. The X-Kelvaro-Generated line is what marks it as
    // written by the program; passing false builds an entry without that mark.
    return "[Desktop Entry]\nType=Application\nName=Kelvaro\nExec=\"" + launcher.toUtf8() +
           "\"\nTerminal=false\nX-GNOME-Autostart-enabled=true\n" + (marked ? "X-Kelvaro-Generated=true\n" : "");
}

} // namespace

TEST(LoginItem, OnlyAnEntryItWroteIsRewrittenOrRemovedAnyOtherIsSwitchedByItsKeys) {
    const QString launcher = "/usr/lib/kelvaro/kelvaro";
    const QByteArray ours = generatedEntry(launcher);
    const QByteArray oursEdited = ours + "# mine\n";
    struct Case {
        const char* what;
        std::optional<QByteArray> before;
        // When linked, the contents live at the dotfiles target and the entry path is a symlink to
        // it, so reads and writes are checked at the target.
        bool linked;                        // the entry is a link into a dotfiles folder
        // afterOff is the expected content once the entry is switched off, and nullopt means the
        // file must be gone. afterOn is what switching it on again must produce.
        std::optional<QByteArray> afterOff; // none: no file
        QByteArray afterOn;
    } const cases[] = {
        {"none", std::nullopt, false, std::nullopt, ours},
        {"ours", ours, false, std::nullopt, ours},
        {"ours before it was marked", generatedEntry(launcher, false), false, std::nullopt, ours},
        {"ours for a program that moved", generatedEntry("/opt/old/kelvaro"), false, std::nullopt, ours},
        {"ours edited", oursEdited, false,
         QByteArray(oursEdited).replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false") +
             "Hidden=true\n",
         oursEdited + "Hidden=false\n"},
        {"the user's", usersEntry, false, usersEntryOff, usersEntryOn},
        {"the user's, linked", usersEntry, true, usersEntryOff, usersEntryOn},
        {"ours, linked", ours, true,
         QByteArray(ours).replace("X-GNOME-Autostart-enabled=true", "X-GNOME-Autostart-enabled=false") +
             "Hidden=true\n",
         ours + "Hidden=false\n"},
        {"a dangling link", std::nullopt, true, std::nullopt, ours},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh environment per case, so one case's entry cannot leak into the next.
        UiTestEnvironment environment;
        const QString entry = LoginItem::entryPath("kelvaro");
        const QString target = environment.folders().root() + "/dotfiles/autostart/kelvaro.desktop";
        // The file whose contents are compared: the link target when linked, otherwise the entry
        // itself.
        const QString written = c.linked ? target : entry;
        if (c.before) {
            writeFile(written, *c.before);
        }
        if (c.linked) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(entry).absolutePath()));
            // Created after the target is written, so a case with no contents leaves a dangling
            // link.
            ASSERT_TRUE(QFile::link(target, entry));
        }

        QString error;
        ASSERT_TRUE(LoginItem::setEnabled("kelvaro", false, launcher, &error)) << error.toStdString();
        EXPECT_FALSE(LoginItem::isEnabled("kelvaro"));
        if (c.afterOff) {
            EXPECT_EQ(readAll(written), *c.afterOff);
        } else {
            EXPECT_FALSE(QFileInfo::exists(written));
        }
        // A symlink must still be a symlink afterwards, with its target rewritten rather than the
        // link being replaced by a plain file.
        EXPECT_EQ(QFileInfo(entry).isSymLink(), c.linked) << "a link stays a link";

        ASSERT_TRUE(LoginItem::setEnabled("kelvaro", true, launcher, &error)) << error.toStdString();
        EXPECT_TRUE(LoginItem::isEnabled("kelvaro"));
        EXPECT_EQ(readAll(written), c.afterOn);
        EXPECT_EQ(QFileInfo(entry).isSymLink(), c.linked);
    }
}

TEST(LoginItem, ExecIsAlwaysAbsoluteAndAnEntryWithoutItsGroupIsLeftAlone) {
    UiTestEnvironment environment;
    const QString entry = LoginItem::entryPath("kelvaro");
    struct PathCase {
        QString launcher;
        QString exec;
    } const cases[] = {
        {"bin/kelvaro", QDir::currentPath() + "/bin/kelvaro"},
        {"/../../usr/bin/kelvaro", "/usr/bin/kelvaro"},
        {"/opt/kelvaro/libexec/../bin/kelvaro", "/opt/kelvaro/bin/kelvaro"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.launcher.toStdString());
        ASSERT_TRUE(LoginItem::setEnabled("kelvaro", true, c.launcher));
        EXPECT_EQ(readAll(entry), generatedEntry(c.exec));
    }
    EXPECT_TRUE(QDir::isAbsolutePath(LoginItem::launcherPath()));

    // A file with no [Desktop Entry] group is not treated as an entry. Switching it off fails with
    // an error, and the file stays byte for byte.
    const QByteArray notAnEntry = "Exec=kelvaro\n";
    writeFile(entry, notAnEntry);
    QString error;
    EXPECT_FALSE(LoginItem::setEnabled("kelvaro", false, "/usr/bin/kelvaro", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(entry), notAnEntry);
}

namespace {

class PresetsPaneTest : public PaneTest {
protected:
    void SetUp() override {
        PaneTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(show(pane.view()));
    }
    QStringList rowNames() {
        QStringList names;
        auto* model = pane.presetsArrayController();
        for (int row = 0; row < model->rowCount(); ++row) {
            // Names are read through the model's name column for display, so the rows are checked
            // as the table shows them.
            names << model->data(model->index(row, PresetTableModel::nameColumn), Qt::DisplayRole).toString();
        }
        return names;
    }
    std::optional<PlistDict> storedHotKeyInFile(std::size_t row) {
        // Returns nullopt when the presets file does not parse, is not an array, has no such row,
        // or that row has no dictionary under "hotKey".
        const auto stored = PropertyList::fromXml(readAll(environment.presetsPath()));
        if (!stored || !stored->asArray() || row >= stored->asArray()->size()) {
            return std::nullopt;
        }
        const PlistValue* key = stored->asArray()->at(row).asDict()->value("hotKey");
        return key && key->asDict() ? std::optional<PlistDict>(*key->asDict()) : std::nullopt;
    }
    PresetsPreferencesViewController pane;
};

} // namespace

TEST_F(PresetsPaneTest, TheTableFollowsTheStoreAndKeepsTheCellsOfPresetsThatStay) {
    EXPECT_EQ(rowNames(), (QStringList{"A", "B", "C"}));
    // The cell that edits C. Its edit stays open while the list changes, to show that the cell
    // object is kept.
    HotKeyTableCellView* cellOfC = pane.hotKeyCell(2);
    ASSERT_NE(cellOfC, nullptr);
    EXPECT_EQ(cellOfC->objectValue(), presets.at(2));
    cellOfC->editSaveButton()->click();
    ASSERT_TRUE(cellOfC->hotKeyEditing());

    // Removed from the grid, added by a request, imported: each shows at once.
    PresetController& store = PresetController::shared();
    // Each setPresets call goes through the shared controller, and the table must update with no
    // further step from the test.
    store.setPresets({presets.at(0), presets.at(2)});
    EXPECT_EQ(rowNames(), (QStringList{"A", "C"}));
    const SignPresetPtr added = makePreset("D");
    store.setPresets({added, presets.at(0), presets.at(2)});
    EXPECT_EQ(rowNames(), (QStringList{"D", "A", "C"}));
    // C is at row 2 again after D is put first, and the cell pointer must be the same object with
    // its edit still open.
    EXPECT_EQ(pane.hotKeyCell(2), cellOfC) << "the edit in progress survives";
    EXPECT_TRUE(cellOfC->hotKeyEditing());
    EXPECT_EQ(pane.hotKeyCell(0)->objectValue(), added);

    // A reordered list is shown afresh.
    store.setPresets({presets.at(2), presets.at(0)});
    EXPECT_EQ(rowNames(), (QStringList{"C", "A"}));
    EXPECT_EQ(pane.hotKeyCell(0)->objectValue(), presets.at(2));
    EXPECT_EQ(pane.hotKeyCell(1)->objectValue(), presets.at(0));
}

TEST_F(PresetsPaneTest, EditThenSaveStoresTheKeyInThePresetWritesTheListAndRegistersIt) {
    HotKeyTableCellView* cell = pane.hotKeyCell(1);
    ASSERT_NE(cell, nullptr);
    // Preset B starts with no key, so the field is empty.
    EXPECT_EQ(cell->hotKeyField()->text(), "");
    EXPECT_EQ(cell->editSaveButton()->text(), "Edit");

    cell->editSaveButton()->click();
    EXPECT_TRUE(cell->hotKeyField()->hasFocus());
    EXPECT_EQ(cell->editSaveButton()->text(), "Save");
    QTest::keyClick(cell->hotKeyField(), Qt::Key_J, ctrlAltShiftHeld);
    cell->editSaveButton()->click();

    EXPECT_FALSE(cell->hotKeyEditing());
    EXPECT_FALSE(cell->hotKeyField()->isEnabled());
    EXPECT_EQ(cell->editSaveButton()->text(), "Edit");
    EXPECT_EQ(cell->hotKeyField()->text(), "Ctrl+Alt+Shift+J");
    ASSERT_TRUE(presets.at(1)->hotKey());
    EXPECT_EQ(presets.at(1)->hotKey()->keyCode, keyJ);
    EXPECT_EQ(presets.at(1)->hotKey()->modifierFlags, ctrlAltShift);
    const auto inFile = storedHotKeyInFile(1);
    ASSERT_TRUE(inFile);
    // The key is read back from the presets file through HotKey's stored form, so the check covers
    // what was written to disk as well as the object in memory.
    EXPECT_EQ(HotKey::fromStoredForm(PlistValue(*inFile))->keyCode, keyJ);

    // The new key fires B's preset through the recording target after the event loop runs.
    EXPECT_TRUE(hotKeys().press(keyJ, ctrlAltShift));
    QCoreApplication::processEvents();
    ASSERT_EQ(target.calls.size(), 1);
    EXPECT_EQ(target.calls.front().preset, presets.at(1));

    // A new key replaces it at once: the old one goes back to the desktop.
    cell->editSaveButton()->click();
    QTest::keyClick(cell->hotKeyField(), Qt::Key_K, ctrlAltShiftHeld);
    cell->editSaveButton()->click();
    EXPECT_FALSE(registered().contains(GlobalHotKey(keyJ, ctrlAltShift)));
    EXPECT_TRUE(registered().contains(GlobalHotKey(keyK, ctrlAltShift)));
}

TEST_F(PresetsPaneTest, ModifierKeysAloneAnEmptyFieldAndEndOfEditingStoreNothing) {
    HotKeyTableCellView* cell = pane.hotKeyCell(0);
    cell->editSaveButton()->click();
    QTest::keyClick(cell->hotKeyField(), Qt::Key_J, ctrlAltShiftHeld);
    cell->editSaveButton()->click();
    // A snapshot of the presets file after J is saved; every attempt below must leave it byte for
    // byte.
    const QByteArray fileBefore = readAll(environment.presetsPath());

    struct Entry {
        const char* what;
        int qtKey;
        quint32 keysym;
    };
    // Both Commands (Ctrl), both Shifts, Caps Lock, both Options (Alt), both Controls (Super).
    const Entry entries[] = {
        {"Ctrl", Qt::Key_Control, XK_Control_L},       {"Right Ctrl", Qt::Key_Control, XK_Control_R},
        {"Shift", Qt::Key_Shift, XK_Shift_L},          {"Right Shift", Qt::Key_Shift, XK_Shift_R},
        {"Caps Lock", Qt::Key_CapsLock, XK_Caps_Lock}, {"Alt", Qt::Key_Alt, XK_Alt_L},
        {"Right Alt", Qt::Key_Alt, XK_Alt_R},          {"Super", Qt::Key_Meta, XK_Super_L},
        {"Right Super", Qt::Key_Meta, XK_Super_R},     {"emptied", Qt::Key_Delete, XK_Delete},
    };
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.what);
        cell->editSaveButton()->click();
        press(cell->hotKeyField(), entry.qtKey, entry.keysym);
        // The press changes the field's text, so each entry is really recorded before Save is
        // pressed.
        EXPECT_NE(cell->hotKeyField()->text(), "Ctrl+Alt+Shift+J") << "recorded";
        cell->editSaveButton()->click();
        // Save after a modifier alone, or after the field is emptied, keeps J in the preset and
        // puts its text back in the field.
        EXPECT_EQ(presets.at(0)->hotKey()->keyCode, keyJ);
        EXPECT_EQ(cell->hotKeyField()->text(), "Ctrl+Alt+Shift+J");
    }
    EXPECT_EQ(readAll(environment.presetsPath()), fileBefore);

    // End of editing cancels; while idle it changes nothing.
    cell->editSaveButton()->click();
    QTest::keyClick(cell->hotKeyField(), Qt::Key_K, ctrlAltShiftHeld);
    pane.tableView()->setFocus();
    EXPECT_FALSE(cell->hotKeyEditing());
    EXPECT_EQ(cell->editSaveButton()->text(), "Edit");
    EXPECT_EQ(cell->hotKeyField()->text(), "Ctrl+Alt+Shift+J");
    // Sent while the cell is idle, where it must change nothing and write nothing.
    cell->controlTextDidEndEditing(cell->hotKeyField());
    EXPECT_FALSE(cell->hotKeyEditing());
    EXPECT_EQ(readAll(environment.presetsPath()), fileBefore);
}

TEST_F(PresetsPaneTest, CombinationsThatWouldTakeAnOrdinaryKeyAreRefusedAndSayWhy) {
    HotKeyTableCellView* cell = pane.hotKeyCell(2);
    ASSERT_NE(cell, nullptr);
    for (const TypedCase& c : typedCases) {
        SCOPED_TRACE(c.what);
        // Taken per case, so the refused branch checks that nothing was written during this case
        // only.
        const QByteArray fileBefore = readAll(environment.presetsPath());
        cell->editSaveButton()->click();
        QTest::keyClick(cell->hotKeyField(), Qt::Key(c.qtKey), c.held);
        ASSERT_TRUE(cell->hotKeyEditing());
        if (!c.allowed) {
            EXPECT_FALSE(cell->hotKeyField()->hotKey());
            EXPECT_TRUE(pane.keyNoteLabel()->text().startsWith(QString(c.description) + " would be taken"));
        }
        cell->editSaveButton()->click();
        EXPECT_FALSE(cell->hotKeyEditing());
        EXPECT_EQ(pane.keyNoteLabel()->text(), c.allowed ? "" : "Not saved. There is still no key.");
        if (c.allowed) {
            ASSERT_TRUE(presets.at(2)->hotKey());
            EXPECT_EQ(cell->hotKeyField()->text(), c.description);
            EXPECT_EQ(storedHotKeyInFile(2).has_value(), true);
            // Cleared for the next case, as a fresh list would be.
            presets.at(2)->setHotKey(std::nullopt);
            PresetController::shared().savePresetPlist(PresetController::shared().presets());
            PresetController::shared().registerAllHotKeys();
            cell->hotKeyField()->setHotKey(std::nullopt);
        } else {
            EXPECT_FALSE(presets.at(2)->hotKey());
            EXPECT_EQ(cell->hotKeyField()->text(), "");
            EXPECT_EQ(readAll(environment.presetsPath()), fileBefore) << "nothing is written";
        }
    }
}

TEST_F(PresetsPaneTest, ARefusalIsWrittenUnderTheEditorAndGivenAsTheFieldsDescription) {
    QTableView* table = pane.tableView();
    const QRect tableBefore = table->geometry();
    // editRow(1) opens the shared editor on B's row and starts recording without a click.
    pane.editRow(1);
    HotKeyTableCellView* cell = pane.hotKeyCell(1);
    HotKeyRecordingField* field = cell->hotKeyField();
    HotKeyNoteLabel* note = pane.keyNoteLabel();
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(field->isRecording());
    const QString idleDescription = accessibleDescription(field);
    EXPECT_FALSE(note->isVisible());

    QTest::keyClick(field, Qt::Key_A, Qt::ShiftModifier);
    const QString reason = note->text();
    EXPECT_TRUE(reason.startsWith("Shift+A would be taken from every program.")) << reason.toStdString();
    ASSERT_TRUE(note->isVisible());
    // Just under the editor's row, over the table, which keeps its place.
    const QPoint editorBottomLeft = cell->mapTo(pane.view(), cell->rect().bottomLeft());
    // The note sits one pixel below the editor's bottom-left corner, in the pane view's
    // coordinates, and overlaps the table without moving it.
    EXPECT_EQ(note->geometry().top(), editorBottomLeft.y() + 1);
    EXPECT_EQ(note->geometry().left(), editorBottomLeft.x());
    EXPECT_GE(drawnInside(note, 2).contrast, readableContrast);
    EXPECT_EQ(accessibleDescription(field), reason);
    EXPECT_EQ(table->geometry(), tableBefore);
    // childAt at the note's centre finds the table's viewport, which means the note lets mouse
    // events through to the rows beneath.
    EXPECT_EQ(pane.view()->childAt(note->geometry().center()), table->viewport())
        << "a click on the note reaches the row under it";

    QTest::keyClick(field, Qt::Key_K, ctrlAltShiftHeld);
    EXPECT_FALSE(note->isVisible()) << "an allowed combination takes the reason away";
    EXPECT_EQ(accessibleDescription(field), idleDescription);

    // Refused, then Return: "not saved", written on the pane's message line (the note over the table
    // goes with the edit, covering no row) and given with the row's Edit, where the focus goes.
    QTest::keyClick(field, Qt::Key_A, Qt::ShiftModifier);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(cell->hotKeyEditing());
    EXPECT_EQ(note->text(), "Not saved. There is still no key.");
    EXPECT_FALSE(note->isVisible());
    // With the editor closed, the note over the table is hidden, and the same text moves to the
    // pane's message line.
    EXPECT_EQ(pane.messageLabel()->text(), note->text());
    EXPECT_GE(drawnInside(pane.messageLabel(), 0).contrast, readableContrast);
    EXPECT_TRUE(table->hasFocus());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(table);
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->tableInterface(), nullptr);
    // The description is set on the painted Edit cell of row 1 through the table's accessible
    // interface, since the focus is on the table rather than on a widget.
    QAccessibleInterface* edit = accessible->tableInterface()->cellAt(1, PresetTableModel::editColumn);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(QAccessible::Description), note->text());

    // The editor moves on to another row: nothing is said of the row it left.
    pane.editRow(2);
    EXPECT_FALSE(note->isVisible());
    EXPECT_EQ(pane.messageLabel()->text(), "");
    EXPECT_EQ(edit->text(QAccessible::Description), "");
}

TEST_F(PresetsPaneTest, StoredKeysReadAsTextOnLightAndDarkPalettes) {
    presets.at(0)->setHotKey(HotKey{keyM, ctrlAltShift});
    presets.at(1)->setHotKey(HotKey{keyJ, ctrlAltShift});
    PresetController::shared().registerAllHotKeys();
    HotKeyTableCellView* editor = pane.hotKeyCell(1);
    ASSERT_FALSE(editor->hotKeyEditing());
    QTableView* table = pane.tableView();
    const QRect paintedCell =
        table->visualRect(pane.presetsArrayController()->index(0, PresetTableModel::hotKeyColumn));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        pane.view()->setPalette(dark ? fusionDarkPalette() : QApplication::palette());
        // The row painted by the table, and the row under the idle editor.
        const QImage image = table->viewport()->grab().toImage();
        // Shrunk past the cell margins, 3 pixels at each side and 6 at top and bottom, so only the
        // painted field's fill and text are sampled.
        const QRect field = paintedCell.adjusted(HotKeyTableCellView::margins.left() + 3, 6, -3, -6);
        const Drawn painted = drawnIn(image, field);
        EXPECT_GE(painted.contrast, readableContrast)
            << "painted: " << painted.ink.name().toStdString() << " on " << painted.background.name().toStdString();
        const Drawn shown = drawnInside(editor->hotKeyField(), 3);
        EXPECT_GE(shown.contrast, readableContrast)
            << "editor: " << shown.ink.name().toStdString() << " on " << shown.background.name().toStdString();
        EXPECT_EQ(painted.background.lightness() < 128, dark) << "drawn with the palette";
        EXPECT_EQ(shown.background.lightness() < 128, dark) << "drawn with the palette";
    }
}

TEST_F(PresetsPaneTest, AKeyStoredBeforeIsLeftAsItIs) {
    presets.at(0)->setHotKey(HotKey{keyA, shiftOnly});
    PresetController::shared().registerAllHotKeys();
    const QByteArray fileBefore = readAll(environment.presetsPath());
    auto* model = pane.presetsArrayController();
    // The model's key column shows the stored Shift+A as text, without going through the editor.
    EXPECT_EQ(model->index(0, PresetTableModel::hotKeyColumn).data().toString(), "Shift+A");
    HotKeyTableCellView* cell = pane.hotKeyCell(0);
    EXPECT_EQ(cell->hotKeyField()->text(), "Shift+A");
    cell->editSaveButton()->click();
    // Edit then Save with nothing typed keeps Shift+A, and the file check at the end shows that
    // nothing was written.
    cell->editSaveButton()->click();
    EXPECT_EQ(cell->hotKeyField()->text(), "Shift+A");
    EXPECT_EQ(presets.at(0)->hotKey()->keyCode, keyA);
    EXPECT_EQ(presets.at(0)->hotKey()->modifierFlags, shiftOnly);
    EXPECT_TRUE(registered().contains(GlobalHotKey(keyA, shiftOnly)));
    EXPECT_EQ(readAll(environment.presetsPath()), fileBefore);
}

TEST_F(PresetsPaneTest, OneEditorServesEveryRowAndEachRowIsNamedForScreenReaders) {
    QList<SignPresetPtr> many;
    for (int i = 0; i < 300; ++i) {
        // Makes 300 presets. After the 3 from SetUp, "Preset n" sits at row n + 3.
        many << makePreset(QStringLiteral("Preset %1").arg(i));
    }
    presets.at(1)->setHotKey(HotKey{keyM, ctrlAltShift});
    PresetController::shared().setPresets(presets + many);
    PresetController::shared().registerAllHotKeys();
    QTableView* table = pane.tableView();
    // Very many rows still share one editor at most, and at most one line edit, which is the
    // editor's own.
    EXPECT_LE(table->findChildren<HotKeyTableCellView*>().size(), 1) << "no widgets per row";
    EXPECT_EQ(table->findChildren<QLineEdit*>().size(), table->findChildren<HotKeyTableCellView*>().size());

    // What a screen reader is given for the painted cells of a row.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(table);
    ASSERT_NE(accessible, nullptr);
    QAccessibleTableInterface* cells = accessible->tableInterface();
    ASSERT_NE(cells, nullptr);
    const auto cellText = [&](int row, int column, QAccessible::Text text) {
        QAccessibleInterface* cell = cells->cellAt(row, column);
        return cell ? cell->text(text) : QString();
    };
    EXPECT_EQ(cellText(1, PresetTableModel::hotKeyColumn, QAccessible::Name), "B: key");
    EXPECT_EQ(cellText(1, PresetTableModel::hotKeyColumn, QAccessible::Description), "Ctrl+Alt+Shift+M");
    EXPECT_EQ(cellText(0, PresetTableModel::hotKeyColumn, QAccessible::Description), "None");
    EXPECT_EQ(cellText(1, PresetTableModel::editColumn, QAccessible::Name), "Edit the key of B");
    // Row 250 holds "Preset 247", because 250 − 3 = 247.
    EXPECT_EQ(cellText(250, PresetTableModel::editColumn, QAccessible::Name), "Edit the key of Preset 247");

    // The editor goes to the row whose Edit is pressed and is named after its preset.
    HotKeyTableCellView* cell = pane.hotKeyCell(1);
    EXPECT_EQ(cell->hotKeyField()->text(), "Ctrl+Alt+Shift+M");
    EXPECT_EQ(cell->hotKeyField()->accessibleName(), "B: key");
    EXPECT_EQ(cell->editSaveButton()->accessibleName(), "Edit the key of B");
    // Asking for row 200's cell moves the one editor there. The same object now serves "Preset
    // 197", and it drops B's key text.
    EXPECT_EQ(pane.hotKeyCell(200), cell);
    EXPECT_EQ(cell->objectValue()->name(), "Preset 197");
    EXPECT_EQ(cell->hotKeyField()->text(), "") << "the key of the row it left does not come along";
    EXPECT_EQ(cell->editSaveButton()->accessibleName(), "Edit the key of Preset 197");
    EXPECT_EQ(pane.editorRow(), 200);

    // Its preset leaves the list: the editor closes.
    PresetController::shared().setPresets(presets);
    EXPECT_EQ(pane.editorRow(), -1);
    EXPECT_EQ(cell->objectValue(), nullptr);
}

TEST_F(PresetsPaneTest, APaintedEditButtonOpensTheEditorOnItsRow) {
    QTableView* table = pane.tableView();
    const QRect editCell = table->visualRect(pane.presetsArrayController()->index(2, PresetTableModel::editColumn));
    // A click at the centre of row 2's painted Edit cell opens the editor on that row and starts
    // recording.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, editCell.center());
    HotKeyTableCellView* cell = pane.hotKeyCell(2);
    EXPECT_EQ(cell->objectValue(), presets.at(2));
    EXPECT_TRUE(cell->hotKeyEditing());
    EXPECT_TRUE(cell->hotKeyField()->isRecording());
    // The open editor covers the row's key and Edit cells together.
    EXPECT_EQ(cell->geometry(), editCell.united(table->visualRect(
                                    pane.presetsArrayController()->index(2, PresetTableModel::hotKeyColumn))));
    QTest::keyClick(cell->hotKeyField(), Qt::Key_J, ctrlAltShiftHeld);
    QTest::keyClick(cell->hotKeyField(), Qt::Key_Return);
    EXPECT_FALSE(cell->hotKeyEditing());
    ASSERT_TRUE(presets.at(2)->hotKey());
    EXPECT_EQ(presets.at(2)->hotKey()->keyCode, keyJ);

    // A click beside the button (in the key's cell) opens nothing.
    const QRect keyCell = table->visualRect(pane.presetsArrayController()->index(0, PresetTableModel::hotKeyColumn));
    // A click on another row's key cell, not its Edit cell, leaves the editor on row 2.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, keyCell.center());
    EXPECT_EQ(pane.editorRow(), 2);
}

TEST_F(PresetsPaneTest, TheKeyboardAloneChangesAKeyAndLeavesTheTableWithTab) {
    QTableView* table = pane.tableView();
    QWidget* share = pane.view()->findChild<QPushButton*>("shareButton");
    ASSERT_NE(share, nullptr);
    table->setFocus();
    ASSERT_TRUE(table->hasFocus());
    table->setCurrentIndex(pane.presetsArrayController()->index(0, PresetTableModel::nameColumn));
    // Selecting the name column puts the current index on the Edit column, so Return and Space act
    // on the row's Edit.
    EXPECT_EQ(table->currentIndex().column(), PresetTableModel::editColumn) << "the row's focus is its Edit";

    // Down to B, Return: B's key records; Return saves it and the table has the focus again.
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Return);
    HotKeyTableCellView* cell = pane.hotKeyCell(1);
    ASSERT_TRUE(cell->hotKeyField()->isRecording());
    QTest::keyClick(cell->hotKeyField(), Qt::Key_K, ctrlAltShiftHeld);
    QTest::keyClick(cell->hotKeyField(), Qt::Key_Return);
    EXPECT_FALSE(cell->hotKeyEditing());
    ASSERT_TRUE(presets.at(1)->hotKey());
    EXPECT_EQ(presets.at(1)->hotKey()->keyCode, keyK);
    EXPECT_TRUE(table->hasFocus());

    // Space opens it again; Escape cancels and the table has the focus again.
    QTest::keyClick(table, Qt::Key_Space);
    ASSERT_TRUE(cell->hotKeyField()->isRecording());
    QTest::keyClick(cell->hotKeyField(), Qt::Key_J, ctrlAltShiftHeld);
    QTest::keyClick(cell->hotKeyField(), Qt::Key_Escape);
    EXPECT_FALSE(cell->hotKeyEditing());
    EXPECT_EQ(presets.at(1)->hotKey()->keyCode, keyK);
    EXPECT_EQ(cell->hotKeyField()->text(), "Ctrl+Alt+Shift+K");
    EXPECT_TRUE(table->hasFocus());

    // Tab leaves the table for the next control, Shift+Tab comes back.
    QTest::keyClick(table, Qt::Key_Tab);
    EXPECT_TRUE(share->hasFocus());
    QTest::keyClick(share, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(table->hasFocus());
    // Shift+Tab from the table goes back past it as well, so the table does not trap the focus in
    // either direction.
    QTest::keyClick(table, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(table->hasFocus()) << "Shift+Tab leaves the table too";
}

TEST_F(PresetsPaneTest, ImportAddsTheSamplePresetEachTime) {
    pane.import(nullptr);
    pane.import(nullptr);
    EXPECT_EQ(rowNames(), (QStringList{"A", "B", "C", "Available", "Available"}));
    const QList<SignPresetPtr> list = PresetController::shared().presets();
    // Each import adds a separate preset object, even though the two are identical in content.
    EXPECT_NE(list.at(3), list.at(4));
    for (const SignPresetPtr& imported : {list.at(3), list.at(4)}) {
        EXPECT_EQ(imported->emoji(), QString::fromUcs4(U"\U0001F464"));
        EXPECT_EQ(imported->red(), 25);
        EXPECT_EQ(imported->green(), 255);
        EXPECT_EQ(imported->blue(), 0);
        EXPECT_FALSE(imported->hotKey());
    }
    // Both imports are written to the presets file, not only shown in the table.
    EXPECT_EQ(environment.presetNamesInFile(), (QStringList{"A", "B", "C", "Available", "Available"}));
}

TEST_F(PresetsPaneTest, SharePutsTheFirstPresetsLinkOnTheClipboard) {
    QGuiApplication::clipboard()->clear();
    pane.share(nullptr);
    const QString link = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(link.startsWith("kelvaro://sharedPreset/%7B")) << link.toStdString();
    // The clipboard holds exactly what shareFirstPreset returns, and the message line names the
    // first preset in quotes.
    EXPECT_EQ(link, PresetController::shared().shareFirstPreset());
    EXPECT_TRUE(pane.messageLabel()->text().contains("“A”")) << pane.messageLabel()->text().toStdString();

    // Nothing to share: the clipboard keeps what it had.
    QGuiApplication::clipboard()->setText("kept");
    // With an empty list, share leaves the clipboard as it was and explains why on the message
    // line.
    PresetController::shared().setPresets({});
    pane.share(nullptr);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
    EXPECT_EQ(pane.messageLabel()->text(), "There is no preset to share.");
}
