// The preferences as a user meets them: a real X server (Xvfb, see run-under-xvfb.sh), the X11
// global keys, clicks and key presses from xdotool, a simulated sign on a pseudo-terminal and real
// files in temporary XDG folders.
#include "app/AppDelegate.h"
#include "model/PresetController.h"
#include "platform/foundation/PropertyList.h"
#include "platform/hotkeys/GlobalHotKeyService.h"
#include "platform/hotkeys/X11HotKeyService.h"
#include "platform/sign/KLSignManager.h"
#include "tests/e2e/InProcessApplication.h"
#include "tests/support/UiTestEnvironment.h"
#include "view_controllers/preferences/GeneralPreferencesViewController.h"
#include "view_controllers/preferences/HotKeyTableCellView.h"
#include "view_controllers/preferences/PresetsPreferencesViewController.h"
#include "window_controllers/MainWindowController.h"
#include "window_controllers/PreferencesWindowController.h"
#include "window_controllers/Window.h"

#include <QFile>
#include <QTableView>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

using e2e::click;
using e2e::patienceMs;
using e2e::pressKeys;
constexpr quint64 ctrlAltShift = 0x1A012A;
constexpr quint16 keyJ = 38;
constexpr quint16 keyK = 40;
constexpr quint16 keyO = 31;

class PreferencesEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under run-under-xvfb.sh";
        GlobalHotKeyService::setShared(std::make_unique<X11HotKeyService>());
        ASSERT_TRUE(simulator.start());
        environment.setSignPorts({simulator.portPath()});
        ASSERT_NO_FATAL_FAILURE(e2e::launchMainWindow(delegate, windowController));
    }
    void TearDown() override {
        ActivePreferencesWindowHelper::shared().reset();
        windowController.reset();
        simulator.stop();
        waitForNoSigns(*KLSignManager::sharedManager());
    }

    /// Opens the preferences with the settings button, as a user does, and waits for the window.
    void openPreferences(PreferencesWindowController*& preferences, GeneralPreferencesViewController*& general) {
        auto* settingsButton = windowController->window()->findChild<QToolButton*>("settingsButton");
        ASSERT_NE(settingsButton, nullptr);
        ASSERT_NO_FATAL_FAILURE(click(settingsButton));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return (preferences = ActivePreferencesWindowHelper::shared().activePreferencesWindow()) != nullptr;
            },
            patienceMs));
        ASSERT_TRUE(QTest::qWaitForWindowActive(preferences->window()));
        general = qobject_cast<GeneralPreferencesViewController*>(preferences->pane(0));
        ASSERT_NE(general, nullptr);
    }

    bool isRegistered(quint16 keyCode) {
        return GlobalHotKeyService::shared().registeredHotKeys().contains(GlobalHotKey(keyCode, ctrlAltShift));
    }
    /// The sign's commands, after waiting for `count` of them and until everything has settled,
    /// with any that should not have come.
    QStringList commandsAfter(qsizetype count) {
        (void)QTest::qWaitFor([&] { return simulator.commands().size() >= count; }, patienceMs);
        return simulator.settledCommands();
    }
    /// The hot key of the named preset in "presets.plist": (key code, flags), or none.
    std::optional<std::pair<qint64, qint64>> storedKeyOf(const QString& name) {
        QFile file(environment.presetsPath());
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        const auto stored = PropertyList::fromXml(file.readAll());
        if (!stored || !stored->asArray()) {
            return std::nullopt;
        }
        for (const PlistValue& preset : *stored->asArray()) {
            const PlistDict* dict = preset.asDict();
            const PlistValue* presetName = dict ? dict->value("name") : nullptr;
            if (presetName && presetName->asString() && *presetName->asString() == name) {
                const PlistValue* stored = dict->value("hotKey");
                const auto key = stored ? HotKey::fromStoredForm(*stored) : std::nullopt;
                if (key) {
                    return std::pair<qint64, qint64>(key->keyCode, static_cast<qint64>(key->modifierFlags));
                }
            }
        }
        return std::nullopt;
    }

    UiTestEnvironment environment;
    SimulatedSign simulator;
    AppDelegate delegate;
    std::unique_ptr<MainWindowController> windowController;
};

} // namespace

TEST_F(PreferencesEndToEnd, KeysRecordedInBothPanesDriveTheSign) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return isRegistered(keyO); }, patienceMs));

    PreferencesWindowController* preferences = nullptr;
    GeneralPreferencesViewController* general = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPreferences(preferences, general));
    // On X11 the keys can be taken: no line says otherwise.
    EXPECT_TRUE(general->hotKeysUnavailableLabel()->isHidden());

    // Sign off: Edit, then the combination in force is recorded rather than fired, then K.
    simulator.clearCommands();
    ASSERT_NO_FATAL_FAILURE(click(general->offEditSaveButton()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return general->offHotKeyField()->isRecording(); }, patienceMs));
    // Pressing the combination in force while recording only shows it in the field; the empty
    // command list checked after saving proves it sent no OFF.
    pressKeys("ctrl+alt+shift+o");
    ASSERT_TRUE(QTest::qWaitFor([&] { return general->offHotKeyField()->text() == "Ctrl+Alt+Shift+O"; }, patienceMs));
    pressKeys("ctrl+alt+shift+k");
    ASSERT_TRUE(QTest::qWaitFor([&] { return general->offHotKeyField()->text() == "Ctrl+Alt+Shift+K"; }, patienceMs));
    // After this save, K replaces O in the shared service's registrations, which the two checks
    // below confirm.
    ASSERT_NO_FATAL_FAILURE(click(general->offEditSaveButton()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !general->offEditing(); }, patienceMs));
    EXPECT_TRUE(simulator.commands().isEmpty()) << "recording fired nothing";
    EXPECT_TRUE(isRegistered(keyK));
    EXPECT_FALSE(isRegistered(keyO));

    // commandsAfter(1) waits for one command and then collects whatever else settles, so a doubled
    // OFF would fail the equality.
    pressKeys("ctrl+alt+shift+k");
    EXPECT_EQ(commandsAfter(1), QStringList{"OFF"});
    simulator.clearCommands();
    // The replaced key does nothing: the key in force, pressed after it, is the only one heard.
    pressKeys("ctrl+alt+shift+o");
    // O goes first so that, if it still fired, its OFF would show up as an extra command ahead of
    // K's.
    pressKeys("ctrl+alt+shift+k");
    EXPECT_EQ(commandsAfter(1), QStringList{"OFF"}) << "the replaced key does nothing";

    // Meeting, in the Presets pane: Ctrl+Alt+Shift+J.
    const QList<QToolButton*> paneButtons = preferences->window()->findChildren<QToolButton*>("paneButton");
    // Pane buttons are found by object name in order; index 2 must agree with pane(2) below.
    constexpr int presetsPaneIndex = 2;
    ASSERT_GT(paneButtons.size(), presetsPaneIndex);
    ASSERT_NO_FATAL_FAILURE(click(paneButtons.at(presetsPaneIndex)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return preferences->selectedPaneIndex() == presetsPaneIndex; }, patienceMs));
    auto* presetsPane = qobject_cast<PresetsPreferencesViewController*>(preferences->pane(presetsPaneIndex));
    ASSERT_NE(presetsPane, nullptr);
    // Row 1 of the presets table; the name check stops the test if the list order is not the one
    // expected.
    HotKeyTableCellView* meeting = presetsPane->hotKeyCell(1);
    ASSERT_NE(meeting, nullptr);
    ASSERT_EQ(meeting->objectValue()->name(), "Meeting");
    EXPECT_EQ(meeting->hotKeyField()->text(), "Ctrl+Alt+Shift+M");
    // The clicks on the cell's button below need the pane on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(presetsPane->view()));

    ASSERT_NO_FATAL_FAILURE(click(meeting->editSaveButton()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return meeting->hotKeyField()->isRecording(); }, patienceMs));
    pressKeys("ctrl+alt+shift+j");
    ASSERT_TRUE(QTest::qWaitFor([&] { return meeting->hotKeyField()->text() == "Ctrl+Alt+Shift+J"; }, patienceMs));
    ASSERT_NO_FATAL_FAILURE(click(meeting->editSaveButton()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !meeting->hotKeyEditing(); }, patienceMs));
    // Reads presets.plist from disk, so this shows that the new key was saved and not only
    // displayed.
    EXPECT_EQ(storedKeyOf("Meeting"), (std::pair<qint64, qint64>(keyJ, ctrlAltShift)));

    simulator.clearCommands();
    pressKeys("ctrl+alt+shift+j");
    // One press of Meeting's new key yields these three commands in this order; the order is part
    // of the check.
    EXPECT_EQ(commandsAfter(3), (QStringList{"ON", "COLOR 1 0.8 0", "BRIGHTNESS 1"}));
    // The preset named in the state file shows that the key applied Meeting, not just that the
    // sign got commands.
    const auto state = environment.stateFile();
    ASSERT_TRUE(state && state->preset);
    EXPECT_EQ(state->preset->name(), "Meeting");
}

TEST_F(PreferencesEndToEnd, TheKeyboardAloneChangesAKeyRefusesAnOrdinaryOneAndClosesTheWindow) {
    // As in the first test, waiting for O's registration means the app has taken its keys before
    // any press.
    ASSERT_TRUE(QTest::qWaitFor([&] { return isRegistered(keyO); }, patienceMs));
    PreferencesWindowController* preferences = nullptr;
    GeneralPreferencesViewController* general = nullptr;
    ASSERT_NO_FATAL_FAILURE(openPreferences(preferences, general));

    // Shift+A would take the letter from every program: refused, and Return stores nothing.
    ASSERT_NO_FATAL_FAILURE(click(general->offEditSaveButton()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return general->offHotKeyField()->isRecording(); }, patienceMs));
    // Shift+A alone is refused while recording; the refusal text starts with the combination's
    // name and a space.
    pressKeys("shift+a");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !general->offHotKeyField()->refusal().isEmpty(); }, patienceMs));
    EXPECT_TRUE(general->offHotKeyField()->refusal().startsWith("Shift+A "));
    // Return ends the edit while a refusal stands, so the field falls back to O and O stays
    // registered.
    pressKeys("Return");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !general->offEditing(); }, patienceMs));
    EXPECT_EQ(general->offHotKeyField()->text(), "Ctrl+Alt+Shift+O");
    EXPECT_TRUE(isRegistered(keyO));

    // The Presets pane: a row of the table, Down to "Meeting", Return, the keys, Return.
    constexpr int presetsPaneIndex = 2;
    const QList<QToolButton*> paneButtons = preferences->window()->findChildren<QToolButton*>("paneButton");
    ASSERT_GT(paneButtons.size(), presetsPaneIndex);
    ASSERT_NO_FATAL_FAILURE(click(paneButtons.at(presetsPaneIndex)));
    auto* presetsPane = qobject_cast<PresetsPreferencesViewController*>(preferences->pane(presetsPaneIndex));
    ASSERT_NE(presetsPane, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(presetsPane->view()));
    QTableView* table = presetsPane->tableView();
    // Clicking the first name cell gives the table focus and a current row, so Down moves to row
    // 1.
    const QRect firstName =
        table->visualRect(presetsPane->presetsArrayController()->index(0, PresetTableModel::nameColumn));
    ASSERT_NO_FATAL_FAILURE(click(table->viewport(), firstName.center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->hasFocus(); }, patienceMs));
    pressKeys("Down");
    pressKeys("Return");
    // Return on a row opens that row's key editor and starts recording without any click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return presetsPane->editorRow() == 1; }, patienceMs));
    HotKeyTableCellView* meeting = presetsPane->hotKeyCell(1);
    ASSERT_EQ(meeting->objectValue()->name(), "Meeting");
    ASSERT_TRUE(QTest::qWaitFor([&] { return meeting->hotKeyField()->isRecording(); }, patienceMs));
    pressKeys("ctrl+alt+shift+j");
    ASSERT_TRUE(QTest::qWaitFor([&] { return meeting->hotKeyField()->text() == "Ctrl+Alt+Shift+J"; }, patienceMs));
    pressKeys("Return");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !meeting->hotKeyEditing(); }, patienceMs));
    EXPECT_EQ(storedKeyOf("Meeting"), (std::pair<qint64, qint64>(keyJ, ctrlAltShift)));
    EXPECT_TRUE(isRegistered(keyJ));
    // Focus comes back to the table after the edit, so the keyboard alone can go on.
    EXPECT_TRUE(table->hasFocus());

    // Tab leaves the table; Escape closes the window.
    pressKeys("Tab");
    // Focus must land on some widget, not merely leave the table; the next check places it outside
    // the table.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !table->hasFocus() && table->window()->focusWidget() != nullptr; }, patienceMs));
    EXPECT_FALSE(table->isAncestorOf(table->window()->focusWidget()));
    pressKeys("Escape");
    // Escape here closes the whole preferences window, since no edit is open.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !preferences->window()->isVisible(); }, patienceMs));
}
