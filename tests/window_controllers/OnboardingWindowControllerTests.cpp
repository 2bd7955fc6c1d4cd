// The onboarding window, its pages and the login sheet, on the offscreen platform.
#include "model/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempEnvironment.h"
#include "view_controllers/onboarding/KeyboardShortcutsOnboardingViewController.h"
#include "view_controllers/onboarding/LoginViewController.h"
#include "view_controllers/onboarding/PresetOnboardingViewController.h"
#include "view_controllers/onboarding/WhyOnboardingViewController.h"
#include "window_controllers/OnboardingWindowController.h"
#include "window_controllers/Window.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QtTest/QTest>
#include <array>
#include <gtest/gtest.h>

namespace {

// Upper bound for the polled waits on visibility, focus and exposure.
constexpr int waitMs = 5000;

class OnboardingWindowControllerTest : public ::testing::Test {
protected:
    // Clears the stored defaults before the controller is built, so onboardingComplete starts as
    // nullopt. Clicks and focus checks need the window to be exposed first.
    void SetUp() override {
        UserDefaults::standard().resetForTesting();
        // The fixture takes ownership of the returned pointer; reset deletes any earlier
        // controller, which matters when a test calls SetUp again.
        controller.reset(OnboardingWindowController::instantiateController());
        controller->showWindow(nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    }
    // Clears again so that values written here, such as the completion flag, do not reach later
    // tests.
    void TearDown() override { UserDefaults::standard().resetForTesting(); }

    Window* window() { return controller->window(); }
    // Searches only the controller's direct children, by type alone, so each page type is expected
    // once among them.
    template <typename Page> Page* page() {
        return controller->findChild<Page*>(QString(), Qt::FindDirectChildrenOnly);
    }
    // Null when the content is not an onboarding page.
    OnboardingPage* content() { return qobject_cast<OnboardingPage*>(controller->contentViewController()); }
    static QPushButton* button(OnboardingPage* page, const char* name) {
        // Null when the page has no button with that object name; this is how the tests check for
        // a missing Back or Next button.
        return page->view()->findChild<QPushButton*>(QLatin1String(name));
    }
    /// The content shows `page` and nothing else of the window's pages.
    void expectShowing(OnboardingPage* shown) {
        EXPECT_EQ(content(), shown);
        EXPECT_EQ(window()->contentView(), shown->view());
        // Visibility can lag behind the content change, so it is polled.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown->view()->isVisible(); }, waitMs));
    }
    // Keeps an unset key (nullopt) apart from one written as false, so the tests can check that
    // skipping writes nothing at all.
    static std::optional<bool> onboardingComplete() {
        const QString key = Settings::shared().onboardingCompleteKey();
        if (!UserDefaults::standard().objectForKey(key)) {
            return std::nullopt;
        }
        return UserDefaults::standard().boolForKey(key);
    }
    /// Presents the login sheet from the first page; the sheet's dialog, once shown.
    QDialog* openLoginSheet() {
        auto* first = page<PresetOnboardingViewController>();
        button(first, "signInButton")->click();
        // The page is expected to create the login controller on the click; the helper stops early
        // if it did not.
        LoginViewController* login = first->loginViewController();
        EXPECT_NE(login, nullptr);
        if (login == nullptr) {
            return nullptr;
        }
        EXPECT_EQ(login->presentingViewController(), first);
        // The sheet is the login view's top-level window. It must be a dialog, window-modal and
        // parented to the onboarding window.
        auto* sheet = qobject_cast<QDialog*>(login->view()->window());
        EXPECT_NE(sheet, nullptr);
        if (sheet != nullptr) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->isVisible(); }, waitMs));
            EXPECT_EQ(sheet->parentWidget(), window());
            EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        }
        return sheet;
    }

    // Declared before the controller, so it is destroyed after the controller.
    TempEnvironment folders;
    std::unique_ptr<OnboardingWindowController> controller;
};

TEST_F(OnboardingWindowControllerTest, NextAndBackWalkThroughTheThreePages) {
    auto* presets = page<PresetOnboardingViewController>();
    auto* why = page<WhyOnboardingViewController>();
    auto* keys = page<KeyboardShortcutsOnboardingViewController>();
    ASSERT_TRUE(presets && why && keys);
    expectShowing(presets);
    // The first page has no Back button, just as the last page has no Next.
    EXPECT_EQ(button(presets, "backButton"), nullptr);

    button(presets, "nextButton")->click();
    expectShowing(why);
    button(why, "nextButton")->click();
    expectShowing(keys);
    EXPECT_EQ(button(keys, "nextButton"), nullptr);
    button(keys, "backButton")->click();
    expectShowing(why);
    button(why, "backButton")->click();
    expectShowing(presets);
    EXPECT_TRUE(window()->isVisible());
    // Walking through the pages writes nothing to the defaults.
    EXPECT_EQ(onboardingComplete(), std::nullopt);
}

TEST_F(OnboardingWindowControllerTest, SkipOnAPageThatIsTheWindowsContentClosesTheWindow) {
    // Each page, reached the way a user reaches it (Next, so many times), then skipped by its button
    // or by the action itself.
    for (int nexts = 0; nexts < 3; ++nexts) {
        for (const bool byButton : {true, false}) {
            // Each case calls SetUp again, which resets the defaults and replaces the controller,
            // so the case starts from a new window on the first page.
            SetUp();
            for (int step = 0; step < nexts; ++step) {
                button(content(), "nextButton")->click();
            }
            OnboardingPage* shown = content();
            ASSERT_NE(shown, nullptr);
            // nexts indexes the expected page: 0 is presets, 1 is why, 2 is shortcuts.
            EXPECT_EQ(shown, (std::array<OnboardingPage*, 3>{
                                 page<PresetOnboardingViewController>(), page<WhyOnboardingViewController>(),
                                 page<KeyboardShortcutsOnboardingViewController>()}[nexts]));
            expectShowing(shown);
            if (byButton) {
                shown->skipButton()->click();
            } else {
                // Calling the action directly with a null sender must close the window just as the
                // button does.
                shown->skip(nullptr);
            }
            EXPECT_TRUE(QTest::qWaitFor([&] { return !window()->isVisible(); }, waitMs)) << "page " << nexts;
            // Skipping closes the window without marking onboarding complete.
            EXPECT_EQ(onboardingComplete(), std::nullopt) << "page " << nexts;
        }
    }
}

TEST_F(OnboardingWindowControllerTest, EnterMovesOnFromEveryPageAndEscapeLeavesAsSkipDoes) {
    // The focus checks need an active window, not only an exposed one.
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    // Checks that the named button is the page's default main button and that it gains focus.
    // Returns null, after a failure, when the page lacks the button.
    const auto focusedMainButton = [&](const char* name) {
        QPushButton* main = button(content(), name);
        EXPECT_NE(main, nullptr) << name;
        if (main == nullptr) {
            return static_cast<QPushButton*>(nullptr);
        }
        EXPECT_EQ(content()->mainButton(), main);
        EXPECT_TRUE(main->isDefault()) << name;
        EXPECT_TRUE(QTest::qWaitFor([&] { return main->hasFocus(); }, waitMs)) << name;
        return main;
    };
    // Next by the keyboard, Back with the button, then the keyboard again: the focus is always on
    // the main button of the page shown.
    QTest::keyClick(focusedMainButton("nextButton"), Qt::Key_Return);
    expectShowing(page<WhyOnboardingViewController>());
    // Keypad Enter is a different key from Return, so both are tried.
    QTest::keyClick(focusedMainButton("nextButton"), Qt::Key_Enter, Qt::KeypadModifier);
    expectShowing(page<KeyboardShortcutsOnboardingViewController>());
    focusedMainButton("doneButton");
    // Back is clicked with the mouse, and focus must still move to the new page's main button.
    button(content(), "backButton")->click();
    expectShowing(page<WhyOnboardingViewController>());
    focusedMainButton("nextButton");

    // Escape is sent to whichever widget has focus, which here is the Why page's Next button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window()->isVisible(); }, waitMs));
    EXPECT_EQ(onboardingComplete(), std::nullopt) << "Escape is Skip, not Done";
}

TEST_F(OnboardingWindowControllerTest, SkipOnTheLoginSheetDismissesOnlyTheSheet) {
    QDialog* sheet = openLoginSheet();
    ASSERT_NE(sheet, nullptr);
    // The sheet may be deleted on dismissal; the guard then turns null instead of dangling, and
    // the wait below accepts either outcome.
    QPointer<QDialog> sheetGuard = sheet;
    LoginViewController* login = page<PresetOnboardingViewController>()->loginViewController();

    login->skipButton()->click();

    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheetGuard || !sheetGuard->isVisible(); }, waitMs));
    // Dismissing the sheet clears its presenting controller.
    EXPECT_EQ(login->presentingViewController(), nullptr);
    EXPECT_TRUE(window()->isVisible());
    expectShowing(page<PresetOnboardingViewController>());
    EXPECT_EQ(onboardingComplete(), std::nullopt);

    // The sheet can be shown again, and closing its dialog (Escape) dismisses it the same way.
    sheet = openLoginSheet();
    ASSERT_NE(sheet, nullptr);
    // There is no wait before the checks, so reject must clear the presenting controller at once.
    sheet->reject();
    EXPECT_EQ(login->presentingViewController(), nullptr);
    EXPECT_TRUE(window()->isVisible());
}

TEST_F(OnboardingWindowControllerTest, SkipOnAViewInNoWindowDoesNothing) {
    // Each page gets the controller as its parent, but none is made content or presented, so their
    // views belong to no window.
    const QList<OnboardingPage*> loose = {
        new PresetOnboardingViewController(controller.get()), new WhyOnboardingViewController(controller.get()),
        new KeyboardShortcutsOnboardingViewController(controller.get()), new LoginViewController(controller.get())};
    for (OnboardingPage* page : loose) {
        // Not loaded yet, then loaded but placed nowhere.
        page->skip(nullptr);
        EXPECT_FALSE(page->isViewLoaded());
        QWidget* view = page->view();
        // Skipping a loaded view that has no window must leave the view in place and hidden.
        page->skip(nullptr);
        EXPECT_EQ(page->view(), view);
        EXPECT_FALSE(view->isVisible());
    }
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(onboardingComplete(), std::nullopt);
}

TEST_F(OnboardingWindowControllerTest, DoneMarksOnboardingCompleteAndClosesTheWindow) {
    auto* keys = page<KeyboardShortcutsOnboardingViewController>();
    button(page<PresetOnboardingViewController>(), "nextButton")->click();
    button(page<WhyOnboardingViewController>(), "nextButton")->click();
    expectShowing(keys);
    // Written as false first, so the true checked below can only come from Done.
    UserDefaults::standard().setBool(false, Settings::shared().onboardingCompleteKey());

    button(keys, "doneButton")->click();

    EXPECT_TRUE(QTest::qWaitFor([&] { return !window()->isVisible(); }, waitMs));
    EXPECT_EQ(onboardingComplete(), true);
    // Written to the user's defaults file, so the next launch finds it.
    UserDefaults::standard().resetForTesting();
    EXPECT_EQ(onboardingComplete(), true);
}

} // namespace
