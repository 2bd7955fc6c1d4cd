#include "MainStoryboard.h"

#include "MainWindowController.h"
#include "NamedImage.h"
#include "PreferencesWindowController.h"
#include "SignControlViewController.h"
#include "Window.h"

#include <QApplication>
#include <QShortcut>

namespace MainStoryboard {

std::unique_ptr<MainWindowController> instantiateMainWindowController() {
    auto controller = std::make_unique<MainWindowController>();
    auto* window = new Window;
    window->setObjectName(QStringLiteral("mainWindow"));
    // The window manager's frame shows this name; our own title bar shows none.
    window->setWindowTitle(QStringLiteral("Kelvaro"));
    window->setWindowIcon(NamedImage::icon(QStringLiteral("kelvaro")));
    // Closing the window leaves the application running for its global keys; Quit ends it.
    auto* quit = new QShortcut(QKeySequence::Quit, window);
    QObject::connect(quit, &QShortcut::activated, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    controller->setWindow(window);

    auto* mainScreen = new SignControlViewController(controller.get());
    // Connected before the main screen loads, so that it shows its settings button.
    mainScreen->connectSegue(SignControlViewController::preferenceWindowSegue,
                             {[] { return PreferencesWindowController::instantiateController(); },
                              [](const StoryboardSegue& segue) {
                                  if (auto* preferences =
                                          qobject_cast<PreferencesWindowController*>(segue.destinationController())) {
                                      preferences->showWindow(segue.sourceController());
                                  }
                              }});
    controller->setContentViewController(mainScreen);
    // "ShowOnboarding" is connected here once that window exists.

    controller->windowDidLoad();
    return controller;
}

} // namespace MainStoryboard
