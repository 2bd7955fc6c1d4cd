// The General and Presets panes on the offscreen platform, with the in-process hot-key service:
// what Edit / Save stores and registers, what the fields show, launch at login, and the preset
// table following the store.
#include "InProcessHotKeyService.h"
#include "Log.h"
#include "LoginItem.h"
#include "PresetController.h"
#include "PropertyList.h"
#include "QtPrinters.h"
#include "RecordingActionTarget.h"
#include "Settings.h"
#include "UiTestEnvironment.h"
#include "UserDefaults.h"
#include "preferences/GeneralPreferencesViewController.h"
#include "preferences/HotKeyTableCellView.h"
#include "preferences/PresetsPreferencesViewController.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QtTest/QTest>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <kelvaro/version.h>

namespace {

constexpr quint64 ctrlAltShift = 0x1A012A;
constexpr quint16 keyJ = 38;
constexpr quint16 keyK = 40;
constexpr quint16 keyO = 31;
constexpr quint16 keyF = 3;
constexpr quint16 keyM = 46;
constexpr Qt::KeyboardModifiers ctrlAltShiftHeld = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// A key press as the display reports it, with the symbol that tells a modifier key's side.
void press(QWidget* widget, int qtKey, quint32 keysym, Qt::KeyboardModifiers held = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, qtKey, held, 0, keysym, 0);
    QApplication::sendEvent(widget, &event);
}

/// A pane's view shown in an active window of its own, as the preferences window would hold it.
class PaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        Settings::shared().initialize();
        presets = environment.savePresets({"A", "B", "C"});
        PresetController::shared().registerAllHotKeys();
    }
    void show(QWidget* view) {
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    }
    InProcessHotKeyService& hotKeys() { return UiTestEnvironment::hotKeys(); }
    std::optional<HotKey> stored(const QString& key) { return Settings::shared().hotKey(key); }
    QList<GlobalHotKey> registered() { return hotKeys().registeredHotKeys(); }

    UiTestEnvironment environment;
    QList<SignPresetPtr> presets;
    RecordingActionTarget target;
    LogCapture log;
};

class GeneralPaneTest : public PaneTest {
protected:
    void SetUp() override {
        PaneTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(show(pane.view()));
    }
    GeneralPreferencesViewController pane;
};

} // namespace

TEST(GeneralPane, VersionTextNamesVersionAndBuild) {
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
        std::function<bool()> editing;
    };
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
        EXPECT_EQ(c.field->hotKey(), GlobalHotKey(keyO, ctrlAltShift));
        QTest::keyClick(c.field, Qt::Key_K, ctrlAltShiftHeld);
        EXPECT_EQ(c.field->text(), "Ctrl+Alt+Shift+K");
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
    const QByteArray defaultsBefore = readAll(environment.folders().configHome() + "/Kelvaro/defaults.plist");
    auto* field = pane.offHotKeyField();
    auto* button = pane.offEditSaveButton();

    // Edit, type, then leave the field: nothing is stored and the field shows the key in force.
    button->click();
    QTest::keyClick(field, Qt::Key_K, ctrlAltShiftHeld);
    pane.windowEditSaveButton()->setFocus();
    EXPECT_FALSE(pane.offEditing());
    EXPECT_FALSE(field->isEnabled());
    EXPECT_EQ(button->text(), "Edit");
    EXPECT_EQ(field->text(), "Ctrl+Alt+Shift+O");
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
    pane.controlTextDidEndEditing(field);
    EXPECT_TRUE(pane.windowEditing());
}

TEST_F(GeneralPaneTest, OnlyButtonsTaggedZeroOrOneEdit) {
    QPushButton tagTwo;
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
    EXPECT_EQ(UserDefaults::standard().floatForKey(Settings::shared().brightnessKey()), 40.0f);

    UserDefaults::standard().setFloat(25.0f, Settings::shared().brightnessKey());
    GeneralPreferencesViewController another;
    another.loadViewIfNeeded();
    EXPECT_EQ(another.brightnessSlider()->value(), 25);
    EXPECT_EQ(UserDefaults::standard().floatForKey(Settings::shared().brightnessKey()), 25.0f)
        << "loading stores nothing";
}

TEST_F(GeneralPaneTest, LaunchAtLoginWritesAndRemovesTheAutostartEntry) {
    const QString entry = environment.folders().configHome() + "/autostart/kelvaro.desktop";
    ASSERT_EQ(LoginItem::entryPath(LoginItem::applicationId()), entry);
    QCheckBox* box = pane.autoStartCheckButton();
    EXPECT_FALSE(box->isChecked());

    box->click();
    EXPECT_TRUE(box->isChecked());
    const QString contents = QString::fromUtf8(readAll(entry));
    EXPECT_TRUE(contents.startsWith("[Desktop Entry]\n")) << contents.toStdString();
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
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(log.systemLog(), QStringList{"Failed to add login item."});
    ASSERT_TRUE(QFile::remove(folder));

    // A folder with something in it where the entry should be: it cannot be removed.
    box->click();
    ASSERT_TRUE(box->isChecked());
    const QString entry = folder + "/kelvaro.desktop";
    ASSERT_TRUE(QFile::remove(entry));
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
    EXPECT_FALSE(LoginItem::setEnabled("kelvaro", true, "/tmp/x\nHidden=true", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(entry), before);
}

namespace {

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
        bool linked;                        // the entry is a link into a dotfiles folder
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
        UiTestEnvironment environment;
        const QString entry = LoginItem::entryPath("kelvaro");
        const QString target = environment.folders().root() + "/dotfiles/autostart/kelvaro.desktop";
        const QString written = c.linked ? target : entry;
        if (c.before) {
            writeFile(written, *c.before);
        }
        if (c.linked) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(entry).absolutePath()));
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
            names << model->data(model->index(row, PresetTableModel::nameColumn), Qt::DisplayRole).toString();
        }
        return names;
    }
    std::optional<PlistDict> storedHotKeyInFile(std::size_t row) {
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
    HotKeyTableCellView* cellOfC = pane.hotKeyCell(2);
    ASSERT_NE(cellOfC, nullptr);
    EXPECT_EQ(cellOfC->objectValue(), presets.at(2));
    cellOfC->editSaveButton()->click();
    ASSERT_TRUE(cellOfC->hotKeyEditing());

    // Removed from the grid, added by a request, imported: each shows at once.
    PresetController& store = PresetController::shared();
    store.setPresets({presets.at(0), presets.at(2)});
    EXPECT_EQ(rowNames(), (QStringList{"A", "C"}));
    const SignPresetPtr added = makePreset("D");
    store.setPresets({added, presets.at(0), presets.at(2)});
    EXPECT_EQ(rowNames(), (QStringList{"D", "A", "C"}));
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
    EXPECT_EQ(HotKey::fromStoredForm(PlistValue(*inFile))->keyCode, keyJ);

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
        EXPECT_NE(cell->hotKeyField()->text(), "Ctrl+Alt+Shift+J") << "recorded";
        cell->editSaveButton()->click();
        EXPECT_EQ(presets.at(0)->hotKey()->keyCode, keyJ);
        EXPECT_EQ(cell->hotKeyField()->text(), "Ctrl+Alt+Shift+J");
    }
    EXPECT_EQ(readAll(environment.presetsPath()), fileBefore);

    // End of editing cancels; while idle it changes nothing.
    cell->editSaveButton()->click();
    QTest::keyClick(cell->hotKeyField(), Qt::Key_K, ctrlAltShiftHeld);
    pane.hotKeyCell(1)->editSaveButton()->setFocus();
    EXPECT_FALSE(cell->hotKeyEditing());
    EXPECT_EQ(cell->editSaveButton()->text(), "Edit");
    EXPECT_EQ(cell->hotKeyField()->text(), "Ctrl+Alt+Shift+J");
    cell->controlTextDidEndEditing(cell->hotKeyField());
    EXPECT_FALSE(cell->hotKeyEditing());
    EXPECT_EQ(readAll(environment.presetsPath()), fileBefore);
}

TEST_F(PresetsPaneTest, ImportAddsTheSamplePresetEachTime) {
    pane.import(nullptr);
    pane.import(nullptr);
    EXPECT_EQ(rowNames(), (QStringList{"A", "B", "C", "Available", "Available"}));
    const QList<SignPresetPtr> list = PresetController::shared().presets();
    EXPECT_NE(list.at(3), list.at(4));
    for (const SignPresetPtr& imported : {list.at(3), list.at(4)}) {
        EXPECT_EQ(imported->emoji(), QString::fromUcs4(U"\U0001F464"));
        EXPECT_EQ(imported->red(), 25);
        EXPECT_EQ(imported->green(), 255);
        EXPECT_EQ(imported->blue(), 0);
        EXPECT_FALSE(imported->hotKey());
    }
    EXPECT_EQ(environment.presetNamesInFile(), (QStringList{"A", "B", "C", "Available", "Available"}));
}

TEST_F(PresetsPaneTest, SharePutsTheFirstPresetsLinkOnTheClipboard) {
    QGuiApplication::clipboard()->clear();
    pane.share(nullptr);
    const QString link = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(link.startsWith("kelvaro://sharedPreset/%7B")) << link.toStdString();
    EXPECT_EQ(link, PresetController::shared().shareFirstPreset());
    EXPECT_TRUE(pane.messageLabel()->text().contains("“A”")) << pane.messageLabel()->text().toStdString();

    // Nothing to share: the clipboard keeps what it had.
    QGuiApplication::clipboard()->setText("kept");
    PresetController::shared().setPresets({});
    pane.share(nullptr);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
    EXPECT_EQ(pane.messageLabel()->text(), "There is no preset to share.");
}
