#include "WindowController.h"

#include "ViewController.h"
#include "Window.h"

namespace {
const char* const windowControllerProperty = "kelvaroWindowController";
} // namespace

WindowController::WindowController(QObject* parent) : QObject(parent) {}

WindowController::~WindowController() {
    delete m_window.data();
}

void WindowController::setWindow(Window* window) {
    m_window = window;
    if (window != nullptr) {
        window->setProperty(windowControllerProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    }
}

WindowController* WindowController::controllerForWindow(const QWidget* window) {
    if (window == nullptr) {
        return nullptr;
    }
    return qobject_cast<WindowController*>(window->property(windowControllerProperty).value<QObject*>());
}

void WindowController::setContentViewController(ViewController* controller) {
    m_contentViewController = controller;
    if (m_window && controller != nullptr) {
        m_window->setContentView(controller->view());
    }
}

void WindowController::showWindow(QObject* /*sender*/) {
    if (!m_window) {
        return;
    }
    // show() alone leaves a minimized window minimized; clear only that flag so that a
    // maximized window comes back maximized.
    if (m_window->isMinimized()) {
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}
