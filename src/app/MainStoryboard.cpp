#include "app/MainStoryboard.h"

#include "app/AppDelegate.h"
#include "app/UpdateAlert.h"
#include "platform/updater/UpdateChecker.h"
#include "view_controllers/SignControlViewController.h"
#include "view_controllers/title_bar/ApplicationMenuViewController.h"
#include "views/NamedImage.h"
#include "window_controllers/MainWindowController.h"
#include "window_controllers/OnboardingWindowController.h"
#include "window_controllers/PreferencesWindowController.h"
#include "window_controllers/Window.h"

#include <QAction>
#include <QApplication>
#include <QShortcut>
#include <kelvaro/version.h>

namespace {

/// The update checker, its menu item and the application menu that holds it.
void addApplicationMenu(MainWindowController& controller, AppDelegate& delegate) {
    auto* updater = new UpdateChecker(QStringLiteral(KELVARO_VERSION_STRING), &delegate);
    updater->setDelegate(&delegate);
    delegate.setSoftwareUpdater(updater);

    auto* checkForUpdates = new QAction(QObject::tr("Check for Updates…"), &controller);
    checkForUpdates->setObjectName(QStringLiteral("checkForUpdatesMenuItem"));
    QObject::connect(checkForUpdates, &QAction::triggered, updater, &UpdateChecker::checkForUpdates);
    // One check at a time: the item waits while one runs.
    QObject::connect(updater, &UpdateChecker::checkingChanged, checkForUpdates,
                     [checkForUpdates](bool checking) { checkForUpdates->setEnabled(!checking); });
    QObject::connect(updater, &UpdateChecker::checkFinished, &controller,
                     [&controller, updater](const UpdateCheckResult& result) {
                         UpdateAlert::show(result, updater->currentVersion(), controller.window());
                     });
    delegate.setCheckForUpdatesMenuItem(checkForUpdates);

    auto* quit = new QAction(QObject::tr("Quit Kelvaro"), &controller);
    quit->setObjectName(QStringLiteral("quitMenuItem"));
    quit->setShortcut(QKeySequence::Quit);
    QObject::connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    // Closing the window leaves the application running for its global keys; Quit ends it, also by its key.
    controller.window()->addAction(quit);

    auto* menu = new ApplicationMenuViewController(&controller);
    menu->addAction(checkForUpdates);
    menu->addAction(nullptr);
    menu->addAction(quit);
    controller.window()->addTitlebarAccessoryViewController(menu, Qt::AlignLeft);
}

} // namespace

namespace MainStoryboard {

std::unique_ptr<MainWindowController> instantiateMainWindowController(AppDelegate* delegate) {
    auto controller = std::make_unique<MainWindowController>();
    auto* window = new Window;
    window->setObjectName(QStringLiteral("mainWindow"));
    // The window manager's frame shows this name; our own title bar shows none.
    window->setWindowTitle(QStringLiteral("Kelvaro"));
    window->setWindowIcon(NamedImage::icon(QStringLiteral("kelvaro")));
    controller->setWindow(window);
    if (delegate != nullptr) {
        addApplicationMenu(*controller, *delegate);
    } else {
        // Closing the window leaves the application running for its global keys; Quit ends it.
        auto* quit = new QShortcut(QKeySequence::Quit, window);
        QObject::connect(quit, &QShortcut::activated, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }

    auto* mainScreen = new SignControlViewController(controller.get());
    // Connected before the main screen loads, so that it shows its settings button. One
    // preferences window per run: the first request makes it, later ones show it again as it was.
    mainScreen->connectSegue(
        SignControlViewController::preferenceWindowSegue,
        {[]() -> QObject* {
             ActivePreferencesWindowHelper& helper = ActivePreferencesWindowHelper::shared();
             if (helper.activePreferencesWindow() == nullptr) {
                 auto* made = PreferencesWindowController::instantiateController();
                 helper.setActivePreferencesWindow(std::unique_ptr<PreferencesWindowController>(made));
             }
             return helper.activePreferencesWindow();
         },
         [](const StoryboardSegue& segue) {
             if (auto* preferences = qobject_cast<PreferencesWindowController*>(segue.destinationController())) {
                 preferences->showWindow(segue.sourceController());
             }
         }});
    controller->setContentViewController(mainScreen);

    MainWindowController* source = controller.get();
    QPointer<AppDelegate> onboardingHolder = delegate;
    controller->connectSegue(MainWindowController::showOnboardingSegue,
                             {[source] { return OnboardingWindowController::instantiateController(source); },
                              [window, onboardingHolder](const StoryboardSegue& segue) {
                                  auto* onboarding =
                                      qobject_cast<OnboardingWindowController*>(segue.destinationController());
                                  if (onboarding == nullptr) {
                                      return;
                                  }
                                  if (onboardingHolder) {
                                      onboardingHolder->setOnboardingControler(onboarding);
                                  }
                                  // It stays above the main window, which is shown after it.
                                  Window* onboardingWindow = onboarding->window();
                                  onboardingWindow->setParent(window, onboardingWindow->windowFlags() | Qt::Dialog);
                                  onboarding->showWindow(segue.sourceController());
                              }});

    controller->windowDidLoad();
    return controller;
}

} // namespace MainStoryboard
