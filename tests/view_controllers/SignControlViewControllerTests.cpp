/*
 * Drives the main sign-control screen against a simulated sign and checks what the sign receives,
 * what is saved and what is posted. Each test starts from three saved presets (Red, Green, Blue)
 * and a loaded screen, and attaches a simulated sign only when it needs one. PathTest runs an
 * optional preparation, waits for that preparation's commands and clears them, then runs one
 * action. It compares the exact command strings, the number of stateChanged emissions and the
 * presets posted as lit. The remaining tests cover brightness scaling, the webhook, lost
 * connections, grid height, the status strip and the new-preset panel.
 */
#include "model/PresetController.h"
#include "model/Settings.h"
#include "model/StateDocumentController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/sign/KLSign.h"
#include "platform/sign/KLSignManager.h"
#include "tests/networking/LoopbackHttpServer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/UiTestEnvironment.h"
#include "view_controllers/SignControlViewController.h"
#include "view_controllers/color_strip/ColorStripViewController.h"
#include "views/HeightConstraint.h"
#include "views/LayerView.h"
#include "views/SignPresetCollectionView.h"
#include "views/SignPresetCollectionViewItem.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// Upper bound, in milliseconds, for each qWaitFor here; a wait returns as soon as its condition
// holds, so the bound only matters when a test fails.
constexpr int waitMs = 5000;

/// The main screen on a real simulated sign, with three saved presets: red, green and blue.
class SignControlViewControllerTest : public ::testing::Test {
public:
    // Presets go into the shared PresetController before loadViewIfNeeded, so the grid loads with
    // three tiles, which GridIsEmbeddedAndReportsToTheScreen expects.
    void SetUp() override {
        Settings::shared().initialize();
        presets = {makePreset("Red", QColor(255, 0, 0)), makePreset("Green", QColor(0, 255, 0)),
                   makePreset("Blue", QColor(0, 0, 255))};
        PresetController::shared().setPresets(presets);
        // Keeps the manager's device folder inside the per-test environment root.
        manager.setDeviceDirectory(environment.folders().root() + "/dev");
        screen.loadViewIfNeeded();
    }
    void TearDown() override {
        // Only attachSign sets simulator, so tests that never attach a sign skip this;
        // LostConnection resets it itself, so the stop is not repeated here.
        if (simulator) {
            simulator->stop();
            waitForNoSigns(manager);
        }
    }
    /// Connects a simulated sign to the main screen.
    void attachSign() {
        // The simulator is kept in the fixture so TearDown can stop it and wait for the manager to
        // drop the sign.
        simulator = std::make_unique<SimulatedSign>();
        ASSERT_TRUE(simulator->start());
        KLSign* sign = simulator->connect(manager, environment);
        ASSERT_NE(sign, nullptr);
        // setSign makes the screen the sign's delegate, as SettingASignMakesTheScreenItsDelegate
        // checks.
        screen.setSign(sign);
    }
    /// Waits until the simulator received `count` commands, then returns all it received once
    /// everything has settled, with any that should not have come.
    QStringList commandsAfter(int count) {
        // EXPECT rather than ASSERT lets a timeout still return what did arrive, so the caller's
        // comparison shows the difference. With count 0 the wait passes at once and only the
        // settled list is checked, so any stray command still fails an empty expectation.
        EXPECT_TRUE(QTest::qWaitFor([&] { return simulator->commands().size() >= count; }, waitMs));
        return simulator->settledCommands();
    }
    SignPresetCollectionViewController& grid() { return *screen.presetCollectionViewController(); }
    // Calls the grid's selection handler directly at section 0, so no widget has to be shown or
    // hit-tested.
    void click(int position) { grid().didSelectItemsAt(grid().collectionView(), {IndexPath{0, position}}); }
    /// Opens the new-preset panel and previews a colour on the sign as the strip does.
    void previewInThePanel() {
        // Opening the panel and previewing magenta sends three commands (ON, COLOR, BRIGHTNESS),
        // which is why the preview cases count 3 prepared commands per preview.
        screen.toggleNewPresetPanel(nullptr);
        screen.color(QColor(255, 0, 255), screen.colorStripViewController());
    }

    UiTestEnvironment environment;
    KLSignManager manager;
    std::unique_ptr<SimulatedSign> simulator;
    QList<SignPresetPtr> presets;
    // Declared last, so it is destroyed first, before the simulator, manager and environment it
    // refers to.
    SignControlViewController screen;
};

// One PathTest scenario: commands is the exact list expected after the action, stateSaves counts
// stateChanged emissions during the action only, and posted lists the presets in posting order.
struct PathCase {
    const char* name;
    std::function<void(SignControlViewControllerTest&)> prepare; // runs before counting starts
    int preparedCommands;                                        // what the preparation sends the sign
    std::function<void(SignControlViewControllerTest&)> action;
    QStringList commands;
    int stateSaves;
    QStringList posted; // names of the presets posted as lit
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const PathCase& c, std::ostream* out) {
    *out << c.name;
}

class PathTest : public SignControlViewControllerTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(PathTest, SignMessagesSavesAndPosts) {
    const PathCase& c = GetParam();
    attachSign();
    if (c.prepare) {
        c.prepare(*this);
    }
    // Waiting for all of the preparation's commands before clearing keeps late ones out of the
    // action's list; cases with 0 pass immediately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return simulator->commands().size() >= c.preparedCommands; }, waitMs));
    simulator->clearCommands();
    // Created after the preparation, so saves made while preparing are not counted.
    QSignalSpy saves(&StateDocumentController::shared(), &StateDocumentController::stateChanged);
    StatusNotificationRecorder recorder;

    c.action(*this);

    // The expected size sets how many commands to wait for, and the settled list also includes any
    // extra, so an unexpected command fails the comparison.
    EXPECT_EQ(commandsAfter(int(c.commands.size())), c.commands);
    EXPECT_EQ(saves.count(), c.stateSaves);
    QStringList posted;
    // Every post must come from the screen and carry an on status; only the preset names are
    // gathered for the order check.
    for (const auto& post : recorder.posts()) {
        EXPECT_EQ(post.object, &screen);
        EXPECT_TRUE(post.status.isOn());
        posted.append(post.status.preset()->name());
    }
    EXPECT_EQ(posted, c.posted);
}

// Worked numbers: activation alone gives 2 saves, and a grid click adds the grid's own 2 writes on
// top of the screen's activation, so clickOnAnUnlitTile expects 4. Preview cases count 3 commands
// per preview or click in their preparation, e.g. a click plus a preview gives 6.
INSTANTIATE_TEST_SUITE_P(
    MainScreen, PathTest,
    ::testing::Values(
        PathCase{"clickOnAnUnlitTile",
                 nullptr,
                 0,
                 [](SignControlViewControllerTest& t) { t.click(1); },
                 {"ON", "COLOR 0 1 0", "BRIGHTNESS 1"},
                 4,
                 {"Green"}},
        PathCase{"clickOnTheLitTile",
                 [](SignControlViewControllerTest& t) { t.click(1); },
                 3,
                 [](SignControlViewControllerTest& t) { t.click(1); },
                 {"OFF"},
                 1,
                 {}},
        PathCase{"signOffKey",
                 [](SignControlViewControllerTest& t) { t.click(2); },
                 3,
                 [](SignControlViewControllerTest& t) { t.screen.offHotKeySelected(); },
                 {"OFF"},
                 1,
                 {}},
        PathCase{"activation",
                 nullptr,
                 0,
                 [](SignControlViewControllerTest& t) { t.screen.activate(t.presets.at(2)); },
                 {"ON", "COLOR 0 0 1", "BRIGHTNESS 1"},
                 2,
                 {"Blue"}},
        PathCase{"saveInTheStatusStrip",
                 [](SignControlViewControllerTest&) {
                     // Setting an unsaved preset sends nothing to the sign, so preparedCommands is
                     // 0; saving it then lights White with three commands and two saves.
                     PresetController::shared().setUnsavedPreset(makePreset("White", QColor(255, 255, 255)));
                 },
                 0,
                 [](SignControlViewControllerTest& t) { t.screen.save(nullptr); },
                 {"ON", "COLOR 1 1 1", "BRIGHTNESS 1"},
                 2,
                 {"White"}},
        PathCase{"saveWithoutUnsavedPreset",
                 nullptr,
                 0,
                 [](SignControlViewControllerTest& t) { t.screen.save(nullptr); },
                 {},
                 0,
                 {}},
        PathCase{"colourPreview",
                 nullptr,
                 0,
                 [](SignControlViewControllerTest& t) { t.screen.color(QColor(255, 0, 0), nullptr); },
                 {"ON", "COLOR 1 0 0", "BRIGHTNESS 1"},
                 0,
                 {}},
        PathCase{"newPresetFromThePanel",
                 nullptr,
                 0,
                 [](SignControlViewControllerTest& t) { t.screen.add(QColor(0, 0, 255), "New", "", nullptr); },
                 {},
                 0,
                 {}},
        // After a preview, closing the panel shows again what "state.plist" records.
        PathCase{"closeAfterAPreviewWithNothingLit",
                 [](SignControlViewControllerTest& t) { t.previewInThePanel(); },
                 3,
                 [](SignControlViewControllerTest& t) { t.screen.colorStripViewController()->close(nullptr); },
                 {"OFF"},
                 0,
                 {}},
        PathCase{"closeAfterAPreviewWithAPresetLit",
                 [](SignControlViewControllerTest& t) {
                     // Green is lit and recorded first (3 commands), then the preview sends 3
                     // more, 6 in all; closing must send Green back.
                     t.click(1);
                     t.previewInThePanel();
                 },
                 6,
                 [](SignControlViewControllerTest& t) { t.screen.colorStripViewController()->close(nullptr); },
                 {"ON", "COLOR 0 1 0", "BRIGHTNESS 1"},
                 0,
                 {}},
        PathCase{"newPresetAfterAPreviewWithAPresetLit",
                 [](SignControlViewControllerTest& t) {
                     // With Blue recorded, adding a new preset from the panel sends Blue back
                     // rather than lighting the new red preset.
                     t.click(2);
                     t.previewInThePanel();
                 },
                 6,
                 [](SignControlViewControllerTest& t) { t.screen.add(QColor(255, 0, 0), "New", "", nullptr); },
                 {"ON", "COLOR 0 0 1", "BRIGHTNESS 1"},
                 0,
                 {}},
        PathCase{"addButtonClosesThePanelAfterAPreview",
                 [](SignControlViewControllerTest& t) { t.previewInThePanel(); },
                 3,
                 [](SignControlViewControllerTest& t) { t.screen.toggleNewPresetPanel(nullptr); },
                 {"OFF"},
                 0,
                 {}},
        PathCase{"closeWithoutAPreview",
                 [](SignControlViewControllerTest& t) { t.screen.toggleNewPresetPanel(nullptr); },
                 0,
                 [](SignControlViewControllerTest& t) { t.screen.colorStripViewController()->close(nullptr); },
                 {},
                 0,
                 {}},
        PathCase{"closeAfterAPresetWasLitOverThePreview",
                 [](SignControlViewControllerTest& t) {
                     // Red is activated over the preview, so the sign already shows the recorded
                     // state and closing the panel sends nothing.
                     t.previewInThePanel();
                     t.screen.activate(t.presets.at(0));
                 },
                 6,
                 [](SignControlViewControllerTest& t) { t.screen.colorStripViewController()->close(nullptr); },
                 {},
                 0,
                 {}},
        PathCase{"saveAfterAPreviewLightsOnlyTheSavedPreset",
                 [](SignControlViewControllerTest& t) {
                     // The unsaved White sends nothing and the preview sends 3; saving then lights
                     // only White, not the previewed colour.
                     PresetController::shared().setUnsavedPreset(makePreset("White", QColor(255, 255, 255)));
                     t.previewInThePanel();
                 },
                 3,
                 [](SignControlViewControllerTest& t) { t.screen.save(nullptr); },
                 {"ON", "COLOR 1 1 1", "BRIGHTNESS 1"},
                 2,
                 {"White"}}),
    [](const auto& info) { return std::string(info.param.name); });

// No sign is attached; the request reaches the loopback server only through the hook URL and
// username stored in user defaults.
TEST_F(SignControlViewControllerTest, ActivationReachesTheWebhookThroughTheScreensRouter) {
    LoopbackHttpServer hook;
    hook.setReply({200, "ok", "text/plain"});
    UserDefaults::standard().setString(hook.baseUrl().toString() + "/status", Settings::shared().hookURLKey());
    UserDefaults::standard().setString("Ada", Settings::shared().slackUsernameKey());

    click(1);

    ASSERT_TRUE(hook.waitForRequests(1));
    const auto request = hook.requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/status");
    // The body is parsed as JSON, so key order and spacing do not matter.
    const auto body = nlohmann::json::parse(request.body);
    EXPECT_EQ(body.at("status").at("name"), "Green");
    EXPECT_EQ(body.at("username"), "Ada");
}

// With no sign attached, activation still writes an on state naming Red to the state file and
// posts exactly once.
TEST_F(SignControlViewControllerTest, ActivationWithoutSignRecordsAndPosts) {
    StatusNotificationRecorder recorder;
    screen.activate(presets.at(0));
    const auto state = environment.stateFile();
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->isOn);
    ASSERT_TRUE(state->preset);
    EXPECT_EQ(state->preset->name(), "Red");
    ASSERT_EQ(recorder.posts().size(), 1u);
    EXPECT_EQ(recorder.posts().front().status.preset(), presets.at(0));
}

// Red is lit with no sign, then the off key must clear both the selected index and the tile's
// ring, and record isOn false.
TEST_F(SignControlViewControllerTest, SignOffWithoutSignClearsTheRingAndRecords) {
    click(0);
    screen.offHotKeySelected();
    EXPECT_FALSE(grid().selectedIndex());
    EXPECT_TRUE(grid().collectionView()->item({0, 0})->selectionCircleView()->isHidden());
    const auto state = environment.stateFile();
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->isOn);
}

// stored is the raw value written under the brightness key; command is the third command the sign
// is expected to receive.
struct BrightnessCase {
    const char* name;
    std::optional<double> stored; // none: nothing registered or stored
    QString command;
};

void PrintTo(const BrightnessCase& c, std::ostream* out) {
    *out << c.name;
}

class BrightnessTest : public SignControlViewControllerTest, public ::testing::WithParamInterface<BrightnessCase> {};

// Defaults are reset so the absent case has nothing stored. The sent value is stored/100: 100
// gives 1, 50 gives 0.5, and absent matches 0.
TEST_P(BrightnessTest, BrightnessIsTheDefaultOverAHundred) {
    UserDefaults::standard().resetForTesting();
    if (GetParam().stored) {
        UserDefaults::standard().setDouble(*GetParam().stored, Settings::shared().brightnessKey());
    }
    attachSign();
    screen.activate(presets.at(0));
    // value(2) yields an empty string when fewer than three commands arrive, so a short list fails
    // the comparison instead of indexing out of range.
    EXPECT_EQ(commandsAfter(3).value(2), GetParam().command);
}

INSTANTIATE_TEST_SUITE_P(MainScreen, BrightnessTest,
                         ::testing::Values(BrightnessCase{"hundred", 100, "BRIGHTNESS 1"},
                                           BrightnessCase{"fifty", 50, "BRIGHTNESS 0.5"},
                                           BrightnessCase{"zero", 0, "BRIGHTNESS 0"},
                                           BrightnessCase{"absent", std::nullopt, "BRIGHTNESS 0"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignControlViewControllerTest, LostConnectionLogsDropsTheSignAndRecordsIt) {
    attachSign();
    // Read before stopping, because the screen drops its sign once the connection is lost.
    const QString description = screen.sign()->description();
    QSignalSpy titleChanges(&screen, &SignControlViewController::connectionStatusTitleChanged);
    EXPECT_EQ(screen.connectionStatusTitle(), "Connected");
    LogCapture log;

    // Stopping the simulator is what makes the connection drop; the wait then polls until the
    // screen has let go of its sign.
    ASSERT_TRUE(simulator->stop());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.sign() == nullptr; }, waitMs));

    EXPECT_EQ(log.systemLog(), QStringList{"Connection with sign " + description + " was lost."});
    EXPECT_EQ(screen.connectionStatusTitle(), "Disconnected");
    EXPECT_GE(titleChanges.count(), 1);
    const auto state = environment.stateFile();
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->isConnected);
    // Releasing the stopped simulator here keeps TearDown from stopping and waiting on it again.
    simulator.reset();
}

TEST_F(SignControlViewControllerTest, SettingASignMakesTheScreenItsDelegate) {
    attachSign();
    EXPECT_EQ(screen.sign()->delegate(), &screen);
    EXPECT_EQ(screen.connectionStatusTitle(), "Connected");
    screen.setSign(nullptr);
    EXPECT_EQ(screen.connectionStatusTitle(), "Disconnected");
}

TEST_F(SignControlViewControllerTest, GridHeightFollowsTheNumberOfPresets) {
    // Each row holds three tiles. Zero presets give 20, one row gives 150 and each extra row adds
    // 130, so 4 presets (two rows) give 280 and 7 (three rows) give 150 + 2×130 = 410.
    for (const auto& [count, height] : {std::pair{0, 20}, {1, 150}, {3, 150}, {4, 280}, {7, 410}}) {
        QList<SignPresetPtr> list;
        for (int index = 0; index < count; ++index) {
            list.append(makePreset(QString::number(index)));
        }
        PresetController::shared().setPresets(list);
        EXPECT_EQ(screen.collectionHeight(), height) << count << " presets";
    }
    // A removal in the grid fits the height.
    grid().collectionView()->reloadData();
    std::unique_ptr<QMenu> menu(grid().contextMenuForItem(grid().collectionView(), nullptr, IndexPath{0, 0}));
    menu->actions().first()->trigger();
    // Removing one of seven leaves six, two rows, so the height falls to 280.
    EXPECT_EQ(screen.collectionViewHeightConstraint()->constant(), 280);
}

TEST_F(SignControlViewControllerTest, GridGrowsWhenPresetsArriveFromElsewhere) {
    // Taken with the three setup presets, i.e. the height of one row.
    const int oneRow = screen.collectionViewHeightConstraint()->shownHeight();
    // Four more presets saved the way a request saves them: straight into the store.
    for (const char* name : {"Cyan", "Magenta", "Yellow", "Black"}) {
        auto list = PresetController::shared().presets();
        list.append(makePreset(name));
        PresetController::shared().setPresets(list);
    }
    // Seven presets are three rows: 150 + 2×130 = 410.
    EXPECT_EQ(screen.collectionViewHeightConstraint()->constant(), 410);
    EXPECT_EQ(screen.collectionViewHeightConstraint()->shownHeight(), oneRow + 2 * 130);
    EXPECT_EQ(grid().collectionView()->numberOfItems(), 7);

    // Beyond four rows the grid stops growing and scrolls.
    auto list = PresetController::shared().presets();
    for (int index = 0; index < 10; ++index) {
        list.append(makePreset(QString::number(index)));
    }
    PresetController::shared().setPresets(list);
    // Seventeen presets would be six rows, but the shown height stops at four rows, oneRow +
    // 3×130, and the rest scrolls.
    EXPECT_EQ(screen.collectionViewHeightConstraint()->shownHeight(), oneRow + 3 * 130);
}

TEST_F(SignControlViewControllerTest, StatusStripShowsTheUnsavedPreset) {
    // Without an unsaved preset the strip is collapsed to zero height.
    EXPECT_EQ(screen.activeColorHeightConstraint()->constant(), 0);
    // An empty emoji shows the bare name; a non-empty one is prefixed with a space between, e.g.
    // emoji plus " Focus".
    for (const auto& [emoji, text] : {std::pair<QString, QString>{"", "Focus"}, {"\U0001F3A7", "\U0001F3A7 Focus"}}) {
        PresetController::shared().setUnsavedPreset(makePreset("Focus", QColor(0, 128, 255), emoji));
        screen.updateWithActiveStatus();
        EXPECT_EQ(screen.nameLabel()->text(), text);
        EXPECT_EQ(screen.activeColorHeightConstraint()->constant(), SignControlViewController::activeStatusHeight);
        EXPECT_EQ(screen.circleView()->layer()->backgroundColor(), QColor(0, 128, 255));
        EXPECT_EQ(screen.innerCircleView()->layer()->borderColor(), QColor(Qt::white));
    }
    PresetController::shared().setUnsavedPreset(nullptr);
    screen.updateWithActiveStatus();
    EXPECT_EQ(screen.activeColorHeightConstraint()->constant(), 0);
}

// Red is lit first so the test can show that saving lights Focus without moving the grid's ring
// off tile 0.
TEST_F(SignControlViewControllerTest, SaveAddsTheUnsavedPresetAndLightsItWithoutMovingTheRing) {
    click(0);
    const SignPresetPtr unsaved = makePreset("Focus", QColor(0, 128, 255));
    PresetController::shared().setUnsavedPreset(unsaved);
    screen.updateWithActiveStatus();
    StatusNotificationRecorder recorder;

    screen.save(nullptr);

    EXPECT_EQ(PresetController::shared().presets().last(), unsaved);
    EXPECT_EQ(environment.presetNamesInFile(), (QStringList{"Red", "Green", "Blue", "Focus"}));
    EXPECT_EQ(PresetController::shared().unsavedPreset(), nullptr);
    EXPECT_EQ(screen.activeColorHeightConstraint()->constant(), 0);
    EXPECT_EQ(grid().collectionView()->numberOfItems(), 4);
    EXPECT_EQ(grid().selectedIndex(), (IndexPath{0, 0}));
    ASSERT_EQ(recorder.posts().size(), 1u);
    EXPECT_EQ(recorder.posts().front().status.preset(), unsaved);
    // Four presets are two rows, hence 280.
    EXPECT_EQ(screen.collectionViewHeightConstraint()->constant(), 280);
}

// A preset added from the panel is stored and written to the file but not lit, gets no hot key,
// and grows the grid to two rows.
TEST_F(SignControlViewControllerTest, NewPresetFromThePanelIsSavedButNotLit) {
    screen.add(QColor(255, 128, 0), "Lunch", "\U0001F354", nullptr);
    const SignPresetPtr added = PresetController::shared().presets().last();
    EXPECT_EQ(added->name(), "Lunch");
    EXPECT_EQ(added->emoji(), "\U0001F354");
    EXPECT_EQ(added->color(), QColor(255, 128, 0));
    EXPECT_FALSE(added->hotKey());
    EXPECT_EQ(environment.presetNamesInFile(), (QStringList{"Red", "Green", "Blue", "Lunch"}));
    EXPECT_EQ(grid().collectionView()->numberOfItems(), 4);
    EXPECT_FALSE(grid().selectedIndex());
    EXPECT_EQ(screen.collectionViewHeightConstraint()->constant(), 280);
}

// The panel exists from load and is attached as a child and re-parented into the container only
// while shown; hiding detaches it without destroying it.
TEST_F(SignControlViewControllerTest, AddShowsAndThenRemovesThePanel) {
    ColorStripViewController* panel = screen.colorStripViewController();
    ASSERT_NE(panel, nullptr) << "made when the view loads";
    EXPECT_EQ(panel->delegate(), &screen);
    EXPECT_FALSE(screen.colorStripVisible());
    EXPECT_EQ(panel->parentViewController(), nullptr);

    screen.toggleNewPresetPanel(nullptr);
    EXPECT_TRUE(screen.colorStripVisible());
    EXPECT_EQ(panel->parentViewController(), &screen);
    EXPECT_EQ(panel->view()->parentWidget(), screen.colorStripContainerView());

    // Showing an already visible panel must not register it as a child a second time.
    screen.setColorStripVisible(true); // already shown: nothing is added twice
    EXPECT_EQ(screen.childViewControllers().count(panel), 1);

    // What was typed survives hiding and showing.
    panel->textField()->setText("Kept");
    screen.toggleNewPresetPanel(nullptr);
    EXPECT_FALSE(screen.colorStripVisible());
    EXPECT_EQ(panel->parentViewController(), nullptr);
    EXPECT_EQ(panel->view()->parentWidget(), nullptr);
    screen.toggleNewPresetPanel(nullptr);
    EXPECT_EQ(panel->textField()->text(), "Kept");
}

TEST_F(SignControlViewControllerTest, ThePanelsCloseRequestHidesIt) {
    screen.toggleNewPresetPanel(nullptr);
    screen.colorStripViewController()->closeButton()->click();
    EXPECT_FALSE(screen.colorStripVisible());
    EXPECT_EQ(screen.colorStripViewController()->parentViewController(), nullptr);
}

// The grid is embedded when the view loads, with the screen as both its parent and its delegate.
TEST_F(SignControlViewControllerTest, GridIsEmbeddedAndReportsToTheScreen) {
    ASSERT_NE(screen.presetCollectionViewController(), nullptr);
    EXPECT_EQ(grid().delegate(), &screen);
    EXPECT_EQ(grid().parentViewController(), &screen);
    EXPECT_EQ(grid().collectionView()->numberOfItems(), 3);
    EXPECT_EQ(screen.navigationBarBackgroundView()->layer()->backgroundColor(), QColor(180, 30, 34));

    // Another grid takes the delegate link from the one before.
    SignPresetCollectionViewController* embedded = screen.presetCollectionViewController();
    SignPresetCollectionViewController other;
    // Swapping in another grid moves the delegate link to it and clears the previous grid's link.
    screen.setPresetCollectionViewController(&other);
    EXPECT_EQ(embedded->delegate(), nullptr);
    EXPECT_EQ(other.delegate(), &screen);
    // Restores the embedded grid so the screen no longer refers to the local grid, which is
    // destroyed when the test ends.
    screen.setPresetCollectionViewController(embedded);
}

// Hidden widgets take no focus in Qt, so keeping the save button hidden while the strip is closed
// keeps Tab from stopping on it.
TEST_F(SignControlViewControllerTest, SaveIsOutOfTheTabOrderWhileTheStatusStripIsClosed) {
    QPushButton* save = screen.view()->findChild<QPushButton*>("saveButton");
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isVisibleTo(screen.view())) << "closed at load, Tab passes the button by";

    PresetController::shared().setUnsavedPreset(makePreset("White", QColor(255, 255, 255)));
    screen.updateWithActiveStatus();
    EXPECT_TRUE(save->isVisibleTo(screen.view()));
    EXPECT_TRUE(save->focusPolicy() & Qt::TabFocus);

    screen.save(nullptr);
    EXPECT_FALSE(save->isVisibleTo(screen.view()));
    // Opening and closing the strip again must hide the button again, not only the first time.
    PresetController::shared().setUnsavedPreset(makePreset("Again", QColor(0, 0, 0)));
    screen.updateWithActiveStatus();
    PresetController::shared().setUnsavedPreset(nullptr);
    screen.updateWithActiveStatus();
    EXPECT_FALSE(save->isVisibleTo(screen.view()));
}

// The new-preset name field gets focus as soon as the panel opens.
TEST_F(SignControlViewControllerTest, OpeningThePanelPutsTheFocusInTheName) {
    screen.toggleNewPresetPanel(nullptr);
    EXPECT_EQ(screen.view()->window()->focusWidget(), screen.colorStripViewController()->textField());
}

} // namespace
