/*
 * Tests how the application delegate drives the main window that the storyboard builds: what it
 * does at launch, the actions it takes from hot keys, menus and requests, and what it leaves when
 * the application quits. The fixture saves presets A, B and C and loads the main window.
 * `launch()` then runs will-finish-launching, which is what lets the delegate find that window.
 * Each test checks the results in four places: the preset grid's selection, the state file the
 * environment reads back, the status posts the recorder captures, and the commands a simulated
 * sign receives. Tests that touch a sign stop it and wait until the shared sign manager holds no
 * signs, so the next test starts without one.
 */
#include "app/AppDelegate.h"
#include "app/MainStoryboard.h"
#include "model/HotKeyActionTarget.h"
#include "model/PresetController.h"
#include "model/Settings.h"
#include "model/StateDocumentController.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/hotkeys/InProcessHotKeyService.h"
#include "platform/sign/KLSign.h"
#include "platform/sign/KLSignManager.h"
#include "platform/urlevents/UrlEventSource.h"
#include "platform/urlevents/UrlHandOff.h"
#include "tests/support/EventLoopIdle.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/UiTestEnvironment.h"
#include "view_controllers/SignControlViewController.h"
#include "view_controllers/preferences/GeneralPreferencesViewController.h"
#include "views/HeightConstraint.h"
#include "views/SignPresetCollectionView.h"
#include "window_controllers/MainWindowController.h"
#include "window_controllers/PreferencesWindowController.h"
#include "window_controllers/Window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QtTest/QTest>
#include <future>
#include <gtest/gtest.h>

namespace {

// Upper bound in milliseconds for every asynchronous wait here. A wait that runs out fails its
// assertion instead of hanging the run.
constexpr int waitMs = 5000;

/// The application as it stands after launching: the main window from its storyboard, and the
/// delegate after will-finish-launching.
class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the storyboard loads, so the grid is built with these three tiles. The
        // tests rely on A, B and C standing at positions 0, 1 and 2.
        presets = environment.savePresets({"A", "B", "C"});
        windowController = MainStoryboard::instantiateMainWindowController();
    }
    // Runs only will-finish-launching. Tests that need a connected sign use launchWithSign, which
    // also runs did-finish-launching.
    void launch() { delegate.applicationWillFinishLaunching(); }
    // Launches in full with a simulated sign attached, and waits until the window has chosen it.
    void launchWithSign(SimulatedSign& simulator) {
        // A failed ASSERT here only returns from this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test.
        ASSERT_TRUE(simulator.start());
        // The port list must be in place before launching, so that did-finish-launching can find
        // the simulator.
        environment.setSignPorts({simulator.portPath()});
        launch();
        delegate.applicationDidFinishLaunching();
        // Actions taken before the window holds a sign would not reach the simulator, so the
        // helper waits for it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return windowController->sign() != nullptr; }, waitMs));
    }
    SignControlViewController& screen() { return *windowController->signControlViewController(); }
    SignPresetCollectionViewController& grid() { return *screen().presetCollectionViewController(); }
    // Goes through the same selection method the collection view calls, as a user's click would.
    // Section 0, item `position`.
    void click(int position) { grid().didSelectItemsAt(grid().collectionView(), {IndexPath{0, position}}); }

    // Declared first, so it is built before the others and torn down after the delegate and the
    // window controller.
    UiTestEnvironment environment;
    QList<SignPresetPtr> presets;
    std::unique_ptr<MainWindowController> windowController;
    // Declared last, so it is destroyed first, before the window controller it may refer to.
    AppDelegate delegate;
};

// The constructor makes the delegate the shared target, and the destructor clears it. When the
// inner delegate goes, the shared target becomes null rather than pointing back at the outer
// delegate.
TEST_F(AppDelegateTest, IsTheTargetOfKeysAndRequestsWhileItLives) {
    EXPECT_EQ(HotKeyActionTarget::shared(), &delegate);
    {
        AppDelegate other;
        EXPECT_EQ(HotKeyActionTarget::shared(), &other);
    }
    EXPECT_EQ(HotKeyActionTarget::shared(), nullptr);
}

TEST_F(AppDelegateTest, FindsTheMainWindowBehindAnotherWindow) {
    // An onboarding window, opened while the main window loads, stands before it.
    windowController.reset();
    WindowController onboarding;
    onboarding.setWindow(new Window);
    onboarding.window()->show();
    windowController = MainStoryboard::instantiateMainWindowController();
    launch();
    // The delegate's lookup must pass over the onboarding window and reach the main window behind
    // it.
    EXPECT_EQ(delegate.windowController(), windowController.get());

    // The actions reach the main screen.
    delegate.activatePreset(nullptr, presets.at(1));
    EXPECT_EQ(grid().selectedIndex(), (IndexPath{0, 1}));
    delegate.turnSignOff(nullptr);
    EXPECT_FALSE(grid().selectedIndex());
}

TEST_F(AppDelegateTest, WillFinishLaunchingResetsTheStateDocument) {
    SignState stale;
    stale.isConnected = true;
    stale.isOn = true;
    stale.preset = presets.at(0);
    StateDocumentController::shared().setState(stale);
    // The spy is attached after setState, so it counts only the saves that launching makes.
    QSignalSpy saves(&StateDocumentController::shared(), &StateDocumentController::stateChanged);

    launch();

    // Launching writes the document exactly once, replacing the stale connected-and-on state with
    // an empty one.
    EXPECT_EQ(saves.count(), 1);
    const auto state = environment.stateFile();
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->isConnected);
    EXPECT_FALSE(state->isOn);
    EXPECT_EQ(state->preset, nullptr);
}

// A preset that is in the list selects its tile, leaves no unsaved preset and keeps the status
// strip closed at height 0. It posts one status with the screen as sender, and it does not change
// the list.
TEST_F(AppDelegateTest, SavedPresetLightsItsTileAndLeavesTheStatusStrip) {
    launch();
    StatusNotificationRecorder recorder;
    delegate.activatePreset(nullptr, presets.at(2));

    EXPECT_EQ(grid().selectedIndex(), (IndexPath{0, 2}));
    EXPECT_EQ(PresetController::shared().unsavedPreset(), nullptr);
    EXPECT_EQ(screen().activeColorHeightConstraint()->constant(), 0);
    ASSERT_EQ(recorder.posts().size(), 1u);
    EXPECT_EQ(recorder.posts().front().status.preset(), presets.at(2));
    EXPECT_EQ(recorder.posts().front().object, &screen());
    EXPECT_EQ(namesOf(PresetController::shared().presets()), (QStringList{"A", "B", "C"}));
}

TEST_F(AppDelegateTest, PresetOutsideTheListBecomesTheUnsavedPreset) {
    launch();
    // Selecting tile 0 first shows that activating an outside preset leaves the grid selection
    // where it was.
    click(0);
    // Same name, emoji and colour as a saved preset, but another object: it is not in the list.
    const SignPresetPtr lookalike = makePreset("B");
    StatusNotificationRecorder recorder;

    // The controller compares the object, not its contents, so a copy of B counts as outside the
    // list.
    delegate.activatePreset(nullptr, lookalike);

    EXPECT_EQ(PresetController::shared().unsavedPreset(), lookalike);
    // With an unsaved preset, the status strip opens to its full height.
    EXPECT_EQ(screen().activeColorHeightConstraint()->constant(), SignControlViewController::activeStatusHeight);
    EXPECT_EQ(grid().selectedIndex(), (IndexPath{0, 0}));
    ASSERT_EQ(recorder.posts().size(), 1u);
    EXPECT_EQ(recorder.posts().front().status.preset(), lookalike);
    const auto state = environment.stateFile();
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->isOn);
    EXPECT_EQ(state->preset->name(), "B");
    // Activating an outside preset records it as unsaved but does not add it to the saved list.
    EXPECT_EQ(namesOf(PresetController::shared().presets()), (QStringList{"A", "B", "C"}));
}

TEST_F(AppDelegateTest, PresetsLitFromOutsideReachTheSignAndAreRecordedAndPosted) {
    SimulatedSign simulator;
    ASSERT_NO_FATAL_FAILURE(launchWithSign(simulator));

    // A saved preset (red), then one that is not in the list (blue).
    const std::vector<std::pair<SignPresetPtr, QString>> cases{
        {presets.at(1), "COLOR 1 0 0"}, {makePreset("Outside", QColor(0, 0, 255)), "COLOR 0 0 1"}};
    // Each case sends ON, then the preset's colour, then full brightness. It also saves the state
    // twice and posts once. Red B is sent as "COLOR 1 0 0", and blue as "COLOR 0 0 1".
    for (const auto& [preset, colorCommand] : cases) {
        simulator.clearCommands();
        QSignalSpy saves(&StateDocumentController::shared(), &StateDocumentController::stateChanged);
        StatusNotificationRecorder recorder;

        delegate.activatePreset(nullptr, preset);

        // Commands arrive asynchronously. The test waits for the third one before comparing the
        // settled list.
        ASSERT_TRUE(QTest::qWaitFor([&] { return simulator.commands().size() >= 3; }, waitMs));
        EXPECT_EQ(simulator.settledCommands(), (QStringList{"ON", colorCommand, "BRIGHTNESS 1"}));
        EXPECT_EQ(saves.count(), 2);
        ASSERT_EQ(recorder.posts().size(), 1u);
        EXPECT_EQ(recorder.posts().front().status.preset(), preset);
    }
    simulator.stop();
    // Lets the sign manager drop the stopped simulator, so no sign carries over into the next
    // test.
    waitForNoSigns(*KLSignManager::sharedManager());
}

// Stored brightness is read as a percentage and sent as a fraction. For example, 50 is sent as
// 0.5, and 12.5 is sent as 0.125 with the slider rounded to 13. Out-of-range values are clamped:
// 1e9 becomes 1, while -5 and -infinity become 0. NaN, non-numeric strings, booleans and
// dictionaries fall back to 1. A string with spaces around a number, " 25 ", still reads as 25.
TEST_F(AppDelegateTest, AHandEditedBrightnessReachesTheSignAndTheSliderWithinItsRange) {
    SimulatedSign simulator;
    ASSERT_NO_FATAL_FAILURE(launchWithSign(simulator));
    // The value under "BrightnessKey" as typed into the settings file, what the sign is sent on an
    // activation and where the General pane's slider stands.
    const struct {
        const char* stored;
        const char* sent;
        int slider;
    } cases[] = {
        {"<real>50</real>", "BRIGHTNESS 0.5", 50},
        {"<real>12.5</real>", "BRIGHTNESS 0.125", 13},
        {"<real>1e9</real>", "BRIGHTNESS 1", 100},
        {"<integer>-5</integer>", "BRIGHTNESS 0", 0},
        {"<real>-infinity</real>", "BRIGHTNESS 0", 0},
        {"<real>nan</real>", "BRIGHTNESS 1", 100},
        {"<string> 25 </string>", "BRIGHTNESS 0.25", 25},
        {"<string>bright</string>", "BRIGHTNESS 1", 100},
        {"<true/>", "BRIGHTNESS 1", 100},
        {"<dict/>", "BRIGHTNESS 1", 100},
    };
    // Writing the file below would fail if its folder did not exist yet.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(Paths::userDefaultsFile()).absolutePath()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        {
            QFile file(Paths::userDefaultsFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                  "<key>BrightnessKey</key>") +
                       c.stored + "</dict></plist>\n");
        }
        // Without dropping the cached defaults and reloading the settings, the previous case's
        // value would still be in effect.
        UserDefaults::standard().resetForTesting();
        Settings::shared().initialize();

        simulator.clearCommands();
        // Preset B is red, so the colour command is the same in every case, and only the
        // brightness command varies.
        delegate.activatePreset(nullptr, presets.at(1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return simulator.commands().size() >= 3; }, waitMs));
        EXPECT_EQ(simulator.settledCommands(), (QStringList{"ON", "COLOR 1 0 0", c.sent}));

        // A new pane for each case, so the slider takes the current setting when the view loads.
        GeneralPreferencesViewController general;
        general.loadViewIfNeeded();
        EXPECT_EQ(general.brightnessSlider()->value(), c.slider);
    }
    simulator.stop();
    waitForNoSigns(*KLSignManager::sharedManager());
}

// With no sign attached, turning off still clears the selected tile and records the sign as off.
TEST_F(AppDelegateTest, SignOffWithoutSignClearsTheTileAndRecords) {
    launch();
    click(1);
    delegate.turnSignOff(nullptr);
    EXPECT_FALSE(grid().selectedIndex());
    const auto state = environment.stateFile();
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->isOn);
}

// Without launch() the delegate has not found the main window. None of the actions saves state,
// posts a status or shows the window, yet a reopen request is still accepted.
TEST_F(AppDelegateTest, WithoutMainWindowTheActionsDoNothing) {
    QSignalSpy saves(&StateDocumentController::shared(), &StateDocumentController::stateChanged);
    StatusNotificationRecorder recorder;
    delegate.activatePreset(nullptr, presets.at(0));
    delegate.turnSignOff(nullptr);
    delegate.globalWindow(nullptr);
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(false));
    EXPECT_EQ(saves.count(), 0);
    EXPECT_TRUE(recorder.posts().empty());
    EXPECT_FALSE(windowController->window()->isVisible());
}

TEST_F(AppDelegateTest, ReopenAndShowWindowKeyShowTheMainWindow) {
    launch();
    Window* window = windowController->window();
    // When the system reports visible windows, reopening shows nothing. With none visible, the
    // main window is shown.
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(true));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(false));
    EXPECT_TRUE(window->isVisible());

    window->hide();
    // The show-window action brings back a hidden main window.
    delegate.globalWindow(nullptr);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(AppDelegateTest, StartingTheApplicationAgainShowsTheMainWindowOnlyWhenNoWindowIsVisible) {
    UrlEventSource source;
    ASSERT_TRUE(source.listen());
    // The source must be listening and handed to the delegate before launch, so that reopen
    // requests reach it.
    delegate.setUrlEventSource(&source);
    launch();
    source.setLaunchFinished();
    Window* window = windowController->window();
    // A first launch opens onboarding too; this is about the windows a user closed afterwards.
    for (QWidget* topLevel : QApplication::topLevelWidgets()) {
        if (topLevel != window) {
            topLevel->hide();
        }
    }
    QWidget otherWindow(nullptr, Qt::Window); // the preferences, for example
    const std::string socket = QFile::encodeName(UrlEventSource::socketPath()).toStdString();

    struct Case {
        bool mainVisible;
        bool otherVisible;
        bool mainVisibleAfter;
    } const cases[] = {{false, false, true}, {true, false, true}, {false, true, false}, {true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "main " << c.mainVisible << ", other " << c.otherVisible);
        window->setVisible(c.mainVisible);
        otherWindow.setVisible(c.otherVisible);
        // A later `kelvaro` asks over the socket, as the launcher does.
        auto reopen = std::async(std::launch::async, [&socket] { return UrlHandOff::requestReopen(socket); });
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return reopen.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, waitMs));
        EXPECT_EQ(reopen.get(), UrlHandOff::Result::Delivered);
        // Delivered: the request has been read and its handling queued.
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_EQ(window->isVisible(), c.mainVisibleAfter);
        EXPECT_EQ(otherWindow.isVisible(), c.otherVisible);
    }
}

TEST_F(AppDelegateTest, QuittingWhileLitLeavesTheSignLitAndResetsTheDocument) {
    SimulatedSign simulator;
    ASSERT_NO_FATAL_FAILURE(launchWithSign(simulator));
    delegate.activatePreset(nullptr, presets.at(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return simulator.commands().size() >= 3; }, waitMs));
    simulator.clearCommands();

    // Quitting sends the sign nothing, so it stays lit, but the state document is still reset to
    // disconnected, off and no preset.
    delegate.applicationWillTerminate();

    EXPECT_TRUE(simulator.settledCommands().isEmpty());
    const auto state = environment.stateFile();
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->isConnected);
    EXPECT_FALSE(state->isOn);
    EXPECT_EQ(state->preset, nullptr);
    simulator.stop();
    waitForNoSigns(*KLSignManager::sharedManager());
}

TEST_F(AppDelegateTest, SavedPresetKeyLightsItUntilThePresetIsRemoved) {
    launch();
    const HotKey key{46, 0x1A012A};
    const SignPresetPtr focus = std::make_shared<SignPreset>("Focus", "", QColor(0, 0, 255), key);
    // An unsaved preset's key is not registered, so pressing it does nothing yet.
    delegate.activatePreset(nullptr, focus);
    EXPECT_FALSE(environment.hotKeys().press(key.keyCode, key.modifierFlags));

    // Save in the status strip registers the keys again, the new one among them.
    screen().save(nullptr);
    // Clearing the selection means that a later selection at position 3 can only come from the key
    // press.
    grid().deselectPreset();
    ASSERT_TRUE(environment.hotKeys().press(key.keyCode, key.modifierFlags));
    // After saving, the preset is fourth in the list at position 3, and its key selects it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid().selectedIndex() == IndexPath{0, 3}; }, waitMs));

    // Removing it in the grid takes its key away too.
    std::unique_ptr<QMenu> menu(grid().contextMenuForItem(grid().collectionView(), nullptr, IndexPath{0, 3}));
    menu->actions().first()->trigger();
    EXPECT_EQ(namesOf(PresetController::shared().presets()), (QStringList{"A", "B", "C"}));
    // Removing the preset unregisters its key, so the press is no longer handled.
    EXPECT_FALSE(environment.hotKeys().press(key.keyCode, key.modifierFlags));
}

TEST_F(AppDelegateTest, FeedAddressIsTheReleaseAppcast) {
    const auto feed = delegate.feedURLString(nullptr);
    ASSERT_TRUE(feed);
    EXPECT_TRUE(feed->startsWith("https://"));
    EXPECT_TRUE(feed->endsWith("/apps/kelvaro-mac/release/appcast.xml"));
}

TEST_F(AppDelegateTest, OnePreferencesWindowPerRunFromTheSettingsButtonOrCtrlComma) {
    launch();
    windowController->showWindow(&delegate);
    ASSERT_TRUE(QTest::qWaitForWindowActive(windowController->window()));
    ActivePreferencesWindowHelper& helper = ActivePreferencesWindowHelper::shared();
    ASSERT_EQ(helper.activePreferencesWindow(), nullptr);
    auto* settingsButton = windowController->window()->findChild<QToolButton*>("settingsButton");
    ASSERT_NE(settingsButton, nullptr);
    EXPECT_TRUE(settingsButton->isVisible());

    settingsButton->click();
    // A guarded pointer, so the checks below would see null rather than a dangling controller if
    // the window were deleted.
    QPointer<PreferencesWindowController> preferences = helper.activePreferencesWindow();
    ASSERT_FALSE(preferences.isNull());
    EXPECT_TRUE(preferences->window()->isVisible());
    EXPECT_EQ(preferences->window()->windowTitle(), "General");
    auto* general = qobject_cast<GeneralPreferencesViewController*>(preferences->pane(0));
    ASSERT_NE(general, nullptr);
    // A mark on the version field shows whether the pane was loaded again.
    general->versionField()->setText("marked");
    // Pane 2 carries the title "Presets", which is checked again after the window reopens.
    preferences->selectPane(2);

    // Closing keeps the controller. Ctrl+Comma then shows the same window, with the same pane
    // object, the mark and the pane last selected.
    preferences->window()->close();
    windowController->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(windowController->window()));
    QTest::keyClick(windowController->window(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(helper.activePreferencesWindow(), preferences.data());
    EXPECT_TRUE(preferences->window()->isVisible());
    EXPECT_EQ(preferences->pane(0), general);
    EXPECT_EQ(general->versionField()->text(), "marked");
    EXPECT_EQ(preferences->window()->windowTitle(), "Presets") << "as it was left";

    settingsButton->click();
    EXPECT_EQ(helper.activePreferencesWindow(), preferences.data());
    // A second click brings back the existing window instead of creating another top-level window.
    EXPECT_EQ(QApplication::topLevelWidgets().count(preferences->window()), 1);
    // Clears the shared helper so that the next test starts with no preferences window.
    helper.reset();
}

} // namespace
