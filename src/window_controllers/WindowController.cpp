/*
 * Links a Window and its controller both ways: the controller holds the window, and setWindow
 * records the controller as a dynamic property on the window so controllerForWindow can find it
 * from the widget alone. setContentViewController records the content controller and puts its
 * loaded view into the window only if one is already set, so setWindow has to come first.
 */
#include "window_controllers/WindowController.h"

#include "view_controllers/ViewController.h"
#include "window_controllers/Window.h"

namespace {
const char* const windowControllerProperty = "kelvaroWindowController";
} // namespace

WindowController::WindowController(QObject* parent) : QObject(parent) {}

WindowController::~WindowController() = default;

void WindowController::setWindow(Window* window) {
    m_window.reset(window);
    if (window != nullptr) {
        window->setProperty(windowControllerProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    }
}

WindowController* WindowController::controllerForWindow(const QWidget* window) {
    if (window == nullptr) {
        return nullptr;
    }
    // A window without the property gives a null QObject, and qobject_cast of null is null.
    return qobject_cast<WindowController*>(window->property(windowControllerProperty).value<QObject*>());
}

void WindowController::setContentViewController(ViewController* controller) {
    // Recorded even without a window, but then the view is not placed; a later setWindow does not
    // place it either.
    m_contentViewController = controller;
    if (Window* window = this->window(); window != nullptr && controller != nullptr) {
        window->setContentView(controller->view());
    }
}

void WindowController::showWindow(QObject* /*sender*/) {
    Window* window = this->window();
    if (window == nullptr) {
        return;
    }
    // show() alone leaves a minimized window minimized; clear only that flag so that a
    // maximized window comes back maximized.
    if (window->isMinimized()) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    }
    window->show();
    window->raise();
    window->activateWindow();
}
