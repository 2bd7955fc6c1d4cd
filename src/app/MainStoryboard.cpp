#include "MainStoryboard.h"

#include "MainWindowController.h"
#include "NamedImage.h"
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
    controller->setContentViewController(mainScreen);
    // "ShowOnboarding" and "PreferencesWindowShow" are connected here once those windows exist.

    controller->windowDidLoad();
    return controller;
}

} // namespace MainStoryboard
