/*
 * Drives the main window controller against simulated signs that the shared sign manager finds,
 * and checks which sign becomes current, what the sign control screen and the title bar accessory
 * show, and what the state file records. Each test first calls load, which builds the window and
 * its content controller, wires the onboarding segue to a counter and starts spying on state saves
 * before windowDidLoad runs. startSimulator and scan then decide which ports the manager sees.
 * TearDown stops every simulator and waits until the manager lists no signs, because the shared
 * manager outlives each test.
 */
#include "model/Settings.h"
#include "model/StateDocumentController.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/sign/KLSign.h"
#include "platform/sign/KLSignManager.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/UiTestEnvironment.h"
#include "view_controllers/SignControlViewController.h"
#include "view_controllers/title_bar/TitleBarAccessoryViewController.h"
#include "views/NamedImage.h"
#include "window_controllers/MainWindowController.h"
#include "window_controllers/Window.h"

#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

// Upper bound for every wait on scans, list changes and windows; each wait returns as soon as its
// condition holds.
constexpr int waitMs = 5000;

/// The main window as the application builds it, on the shared sign manager.
class MainWindowControllerTest : public ::testing::Test {
protected:
    // The simulators are stopped before the wait, so the shared manager drops this test's signs
    // instead of carrying them into the next test.
    void TearDown() override {
        for (auto& simulator : simulators) {
            simulator->stop();
        }
        waitForNoSigns(manager());
    }
    static KLSignManager& manager() { return *KLSignManager::sharedManager(); }

    /// Builds and loads the window; `onboardingShown` counts the onboarding segue.
    void load() {
        controller = std::make_unique<MainWindowController>();
        controller->setWindow(new Window);
        screen = new SignControlViewController(controller.get());
        controller->setContentViewController(screen);
        // The first function makes a placeholder destination and the second stands in for
        // presenting it: it counts the showing and deletes the placeholder so nothing leaks.
        controller->connectSegue(MainWindowController::showOnboardingSegue, {[] { return new QObject; },
                                                                             [this](const StoryboardSegue& segue) {
                                                                                 ++onboardingShown;
                                                                                 delete segue.destinationController();
                                                                             }});
        // The spy is created before windowDidLoad so that the launch's own state write is counted;
        // the no-sign launch test expects exactly that one write.
        saves =
            std::make_unique<QSignalSpy>(&StateDocumentController::shared(), &StateDocumentController::stateChanged);
        controller->windowDidLoad();
    }
    // The vector holds pointers, so the references returned here stay valid as more simulators are
    // added.
    SimulatedSign& startSimulator() {
        simulators.push_back(std::make_unique<SimulatedSign>());
        // A simulator that fails to start marks the test failed but is still returned, so later
        // waits time out rather than crash.
        EXPECT_TRUE(simulators.back()->start());
        return *simulators.back();
    }
    /// Lets the shared manager search these simulators and waits for the list to settle.
    void scan(const QList<SimulatedSign*>& signs) {
        QStringList ports;
        for (auto* sign : signs) {
            ports.append(sign->portPath());
        }
        // Only the listed ports are offered, so a simulator that is started but not listed stays
        // unseen by the manager.
        environment.setSignPorts(ports);
        // The spy is connected before scanForSigns so that a scan which finishes quickly is still
        // caught.
        QSignalSpy finished(&manager(), &KLSignManager::scanFinished);
        manager().scanForSigns();
        ASSERT_TRUE(finished.wait(waitMs));
    }
    TitleBarAccessoryViewController& accessory() { return *controller->titleBarAccessoryViewController(); }
    // Compares icons by cache key: exactly one of the checked and refresh icons must be showing,
    // and the status label is hidden exactly when checked is shown. The result is true when the
    // checked icon is up.
    bool showsConnected() {
        const bool checked =
            accessory().refreshButton()->icon().cacheKey() == NamedImage::icon(QStringLiteral("checked")).cacheKey();
        const bool refresh =
            accessory().refreshButton()->icon().cacheKey() == NamedImage::icon(QStringLiteral("refresh")).cacheKey();
        EXPECT_NE(checked, refresh);
        EXPECT_EQ(accessory().connectedStatusLabel()->isHidden(), checked);
        return checked;
    }
    // A missing state file fails the test and counts as not connected.
    bool recordedConnected() {
        const auto state = environment.stateFile();
        EXPECT_TRUE(state);
        return state && state->isConnected;
    }

    UiTestEnvironment environment;
    std::vector<std::unique_ptr<SimulatedSign>> simulators;
    std::unique_ptr<MainWindowController> controller;
    SignControlViewController* screen = nullptr;
    std::unique_ptr<QSignalSpy> saves;
    int onboardingShown = 0;
};

TEST_F(MainWindowControllerTest, LaunchWithoutSignRecordsNotConnected) {
    load();
    EXPECT_EQ(controller->sign(), nullptr);
    EXPECT_EQ(saves->count(), 1);
    EXPECT_FALSE(recordedConnected());
    EXPECT_EQ(screen->sign(), nullptr);
    EXPECT_FALSE(showsConnected());
}

TEST_F(MainWindowControllerTest, CurrentSignFollowsTheListAsSimulatorsComeAndGo) {
    load();
    SimulatedSign& first = startSimulator();
    SimulatedSign& second = startSimulator();

    // A first sign is listed: it becomes current.
    saves->clear();
    scan({&first});
    ASSERT_NE(controller->sign(), nullptr);
    KLSign* firstSign = controller->sign();
    EXPECT_EQ(firstSign->portPath(), first.portPath());
    // Going from no sign to the first one writes the state exactly once.
    EXPECT_EQ(saves->count(), 1);
    EXPECT_TRUE(recordedConnected());
    EXPECT_EQ(screen->sign(), firstSign);
    EXPECT_EQ(firstSign->delegate(), screen);
    EXPECT_TRUE(showsConnected());

    // A second sign is listed while the first stays: nothing changes, nothing is written.
    saves->clear();
    scan({&first, &second});
    ASSERT_EQ(manager().availableSigns().size(), 2);
    EXPECT_EQ(controller->sign(), firstSign);
    EXPECT_EQ(saves->count(), 0);

    // The current sign goes: the remaining one becomes current.
    ASSERT_TRUE(first.stop());
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager().availableSigns().size() == 1; }, waitMs));
    ASSERT_NE(controller->sign(), nullptr);
    EXPECT_EQ(controller->sign()->portPath(), second.portPath());
    EXPECT_EQ(screen->sign(), controller->sign());
    EXPECT_TRUE(recordedConnected());
    EXPECT_TRUE(showsConnected());

    // The last sign goes.
    ASSERT_TRUE(second.stop());
    ASSERT_TRUE(waitForNoSigns(manager()));
    EXPECT_EQ(controller->sign(), nullptr);
    EXPECT_EQ(screen->sign(), nullptr);
    EXPECT_FALSE(recordedConnected());
    EXPECT_FALSE(showsConnected());
}

TEST_F(MainWindowControllerTest, RefreshButtonSearchesAgain) {
    load();
    SimulatedSign& sign = startSimulator();
    // The ports are set but no scan is started, so only the click can make the sign appear.
    environment.setSignPorts({sign.portPath()});
    QTest::mouseClick(accessory().refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->sign() != nullptr; }, waitMs));
    EXPECT_TRUE(showsConnected());
}

TEST_F(MainWindowControllerTest, OnboardingRunsUntilItIsMarkedComplete) {
    load();
    EXPECT_EQ(onboardingShown, 1);

    // The second load replaces the controller, which destroys the first one. With the completion
    // flag now set, the segue is not performed again and the count stays at one.
    UserDefaults::standard().setBool(true, Settings::shared().onboardingCompleteKey());
    load();
    EXPECT_EQ(onboardingShown, 1);
}

TEST_F(MainWindowControllerTest, WindowCarriesTheAccessoryAndKeepsItsSize) {
    load();
    Window* window = controller->window();
    EXPECT_EQ(window->titlebarAccessoryViewControllers(), QList<ViewController*>{&accessory()});
    EXPECT_EQ(accessory().layoutAttribute(), Qt::AlignRight);
    EXPECT_FALSE(window->isResizable());
    EXPECT_TRUE(window->isMovableByWindowBackground());
    EXPECT_EQ(WindowController::controllerForWindow(window), controller.get());

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Equal minimum and maximum sizes show that the window is fixed in size once it is laid out.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    // Three tiles side by side fit, and at least one full row of tiles shows.
    EXPECT_GE(window->width(), 3 * 90 + 2 * 10 + 2 * 10);
    EXPECT_GE(window->height(), 150);
}

} // namespace
