#pragma once

#include <memory>

class AppDelegate;
class MainWindowController;

/// Builds the main window's scene: the window, its controller and the main screen, connected as
/// the application expects them at launch, with the "ShowOnboarding" segue to the onboarding
/// window. With a delegate it also places the update checker and the application menu with
/// "Check for Updates…", and hands the onboarding window's controller to the delegate. The
/// window is loaded (windowDidLoad has run) but not shown.
namespace MainStoryboard {

std::unique_ptr<MainWindowController> instantiateMainWindowController(AppDelegate* delegate = nullptr);

} // namespace MainStoryboard
