#pragma once

#include <memory>

class MainWindowController;

/// Builds the main window's scene: the window, its controller and the main screen, connected as
/// the application expects them at launch. The window is loaded (windowDidLoad has run) but not
/// shown.
namespace MainStoryboard {

std::unique_ptr<MainWindowController> instantiateMainWindowController();

} // namespace MainStoryboard
