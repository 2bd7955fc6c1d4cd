// What the main storyboard adds around the main window at launch: the onboarding window while
// onboarding is not complete, and the application menu with "Check for Updates…".
#include "app/AppDelegate.h"
#include "app/MainStoryboard.h"
#include "model/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/networking/LoopbackHttpServer.h"
#include "tests/support/EventLoopIdle.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/UiTestEnvironment.h"
#include "view_controllers/onboarding/PresetOnboardingViewController.h"
#include "view_controllers/title_bar/ApplicationMenuViewController.h"
#include "window_controllers/MainWindowController.h"
#include "window_controllers/OnboardingWindowController.h"
#include "window_controllers/Window.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <kelvaro/version.h>

namespace {

// Longer than in the delegate tests because the update check makes a real HTTP request over
// loopback.
constexpr int waitMs = 10000;

/// Receives what would have opened in the browser.
class BrowserStandIn final : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    // QDesktopServices::setUrlHandler calls the handler by method name, which requires
    // Q_INVOKABLE.
    Q_INVOKABLE void open(const QUrl& url) { opened.append(url); }
};

class LaunchWindowsTest : public ::testing::Test {
protected:
    // Alerts left open would be found by a later test's waitForAlert, so every message box is
    // closed.
    void TearDown() override {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget)) {
                box->close();
            }
        }
    }
    // Passing the delegate lets the storyboard give it the onboarding controller and the update
    // menu item.
    void load() { windowController = MainStoryboard::instantiateMainWindowController(&delegate); }
    // Only visible windows are counted, so hidden onboarding windows from earlier loads are not
    // included.
    static QList<OnboardingWindowController*> onboardingWindows() {
        QList<OnboardingWindowController*> controllers;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* controller =
                    qobject_cast<OnboardingWindowController*>(WindowController::controllerForWindow(widget));
                controller != nullptr && widget->isVisible()) {
                controllers.append(controller);
            }
        }
        return controllers;
    }
    // Returns the first title-bar accessory of the application-menu type, or null if there is
    // none.
    ApplicationMenuViewController* applicationMenu() {
        for (ViewController* accessory : windowController->window()->titlebarAccessoryViewControllers()) {
            if (auto* menu = qobject_cast<ApplicationMenuViewController*>(accessory)) {
                return menu;
            }
        }
        return nullptr;
    }
    /// The alert that the update check shows, once it is up.
    QMessageBox* waitForAlert() {
        QMessageBox* found = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
                        found = box;
                    }
                }
                return found != nullptr;
            },
            waitMs);
        return shown ? found : nullptr;
    }

    UiTestEnvironment environment;
    AppDelegate delegate;
    std::unique_ptr<MainWindowController> windowController;
};

// A missing flag and false both open onboarding, and only true suppresses it. Each case drops the
// window controller and the delegate's onboarding pointer so that the next load starts fresh.
TEST_F(LaunchWindowsTest, OnboardingOpensAtEachLaunchUntilItIsComplete) {
    const QString key = Settings::shared().onboardingCompleteKey();
    const struct {
        std::optional<bool> complete;
        bool shown;
    } cases[] = {{std::nullopt, true}, {false, true}, {true, false}};
    for (const auto& c : cases) {
        if (c.complete) {
            UserDefaults::standard().setBool(*c.complete, key);
        } else {
            UserDefaults::standard().removeObjectForKey(key);
        }
        load();
        const QList<OnboardingWindowController*> shown = onboardingWindows();
        ASSERT_EQ(shown.size(), c.shown ? 1 : 0);
        EXPECT_EQ(delegate.onboardingControler(), c.shown ? shown.first() : nullptr);
        if (c.shown) {
            EXPECT_NE(qobject_cast<PresetOnboardingViewController*>(shown.first()->contentViewController()), nullptr);
            // It stands over the main window, and the delegate still finds the main window behind it.
            EXPECT_EQ(shown.first()->window()->parentWidget(), windowController->window());
            // Calling will-finish-launching while onboarding stands in front checks that the
            // lookup skips it.
            delegate.applicationWillFinishLaunching();
            EXPECT_EQ(delegate.windowController(), windowController.get());
        }
        windowController.reset();
        delegate.setOnboardingControler(nullptr);
    }
}

// One reply from the feed server, with the alert icon and text it should lead to.
struct UpdateCase {
    const char* name;
    int status;
    std::string body;
    QMessageBox::Icon icon;
    QString text;
};

// Lets gtest print a case by its name instead of by its raw bytes.
void PrintTo(const UpdateCase& updateCase, std::ostream* out) {
    *out << updateCase.name;
}

class CheckForUpdatesTest : public LaunchWindowsTest, public ::testing::WithParamInterface<UpdateCase> {};

// A minimal feed with one item. Both its release-notes link and its enclosure's version carry the
// given version, so "99.0" is the page that the open button should reach.
std::string feedListing(const std::string& version) {
    return R"(<?xml version="1.0"?><rss version="2.0" xmlns:upd="https://example.org/xml-namespaces/update"><channel><item><upd:releaseNotesLink>https://kelvaro.app/releases/)" +
           version + "</upd:releaseNotesLink><enclosure url=\"https://kelvaro.app/k.zip\" upd:version=\"" + version +
           "\"/></item></channel></rss>";
}

TEST_P(CheckForUpdatesTest, TheMenuItemChecksTheFeedAndTellsTheAnswer) {
    const UpdateCase& c = GetParam();
    LoopbackHttpServer server;
    server.setReply({c.status, c.body, "application/rss+xml"});
    // The feed variable points the updater at the loopback server. Marking onboarding complete
    // keeps the onboarding window out of the way.
    environment.folders().set("KELVARO_FEED_URL",
                              (server.baseUrl().toString() + "/apps/kelvaro-mac/release/appcast.xml").toUtf8());
    UserDefaults::standard().setBool(true, Settings::shared().onboardingCompleteKey());
    load();

    ApplicationMenuViewController* menu = applicationMenu();
    ASSERT_NE(menu, nullptr);
    QAction* item = delegate.checkForUpdatesMenuItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Check for Updates…");
    EXPECT_TRUE(menu->menu()->actions().contains(item));
    EXPECT_EQ(menu->menuButton()->menu(), menu->menu());
    // Nothing is checked unless asked: with all that the launch set off handled, no check runs.
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_NE(delegate.softwareUpdater(), nullptr);
    EXPECT_FALSE(delegate.softwareUpdater()->isChecking());
    EXPECT_TRUE(server.requests().empty());

    item->trigger();
    // The item stays disabled while a check runs and is enabled again by the time the alert shows.
    EXPECT_FALSE(item->isEnabled());
    QMessageBox* alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(alert->text(), c.text);
    EXPECT_EQ(alert->icon(), c.icon);
    EXPECT_EQ(alert->parentWidget(), windowController->window());
    ASSERT_EQ(server.requests().size(), 1U);
    EXPECT_EQ(server.requests().front().path, "/apps/kelvaro-mac/release/appcast.xml");

    auto* open = alert->findChild<QPushButton*>("openReleasePageButton");
    // Only the "available" alert carries an open button. The https handler is installed just for
    // the click, so the browser is never opened.
    if (c.text.endsWith("is available.")) {
        ASSERT_NE(open, nullptr);
        BrowserStandIn browser;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
        open->click();
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        EXPECT_EQ(browser.opened, QList<QUrl>{QUrl("https://kelvaro.app/releases/99.0")});
    } else {
        EXPECT_EQ(open, nullptr);
    }
}

// Five feeds: newer, same and older versions, a server error and a body that is not XML. Each
// case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Feeds, CheckForUpdatesTest,
                         ::testing::Values(UpdateCase{"newer", 200, feedListing("99.0"), QMessageBox::Information,
                                                      "Kelvaro 99.0 is available."},
                                           UpdateCase{"same", 200, feedListing(KELVARO_VERSION_STRING),
                                                      QMessageBox::Information, "You're up to date."},
                                           UpdateCase{"older", 200, feedListing("0.1"), QMessageBox::Information,
                                                      "You're up to date."},
                                           UpdateCase{"server_error", 500, "oops", QMessageBox::Warning,
                                                      "The update server answered with HTTP status 500."},
                                           UpdateCase{"not_xml", 200, "not a feed at all", QMessageBox::Warning,
                                                      "The update feed could not be read: it is not valid XML."}),
                         [](const auto& info) { return std::string(info.param.name); });

// With only a temporary environment in place, the delegate's feed address uses https and keeps the
// release-feed path.
TEST(FeedAddress, KeepsTheReleaseFeedPath) {
    TempEnvironment folders;
    AppDelegate delegate;
    const std::optional<QString> feed = delegate.feedURLString(nullptr);
    ASSERT_TRUE(feed);
    const QUrl url(*feed);
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.path(), "/apps/kelvaro-mac/release/appcast.xml");
}

} // namespace

#include "LaunchWindowsTests.moc"
