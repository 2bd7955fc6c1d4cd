#include "app/AppDelegate.h"

#include "model/PresetController.h"
#include "model/Settings.h"
#include "model/StateDocumentController.h"
#include "platform/foundation/Configuration.h"
#include "platform/sign/KLSignManager.h"
#include "url_requests/CustomURLSchemeHandler.h"
#include "view_controllers/SignControlViewController.h"
#include "window_controllers/MainWindowController.h"
#include "window_controllers/Window.h"

#include <QAction>
#include <QApplication>
#include <QWidget>
#include <algorithm>

namespace {

/// Brings the application's windows forward, as far as the window manager allows.
void activateApplication() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isWindow() && widget->isVisible() && !widget->isMinimized() &&
            WindowController::controllerForWindow(widget) != nullptr) {
            widget->raise();
            widget->activateWindow();
        }
    }
}

/// Whether a window of the application shows on screen (menus and tooltips do not count).
bool hasVisibleWindows() {
    const QWidgetList widgets = QApplication::topLevelWidgets();
    return std::any_of(widgets.begin(), widgets.end(), [](const QWidget* widget) {
        const Qt::WindowType type = widget->windowType();
        return (type == Qt::Window || type == Qt::Dialog) && widget->isVisible() && !widget->isMinimized();
    });
}

} // namespace

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {
    HotKeyActionTarget::setShared(this);
}

AppDelegate::~AppDelegate() {
    if (HotKeyActionTarget::shared() == this) {
        HotKeyActionTarget::setShared(nullptr);
    }
}

void AppDelegate::applicationWillFinishLaunching() {
    if (m_urlEventSource) {
        m_urlHandler = connect(m_urlEventSource, &UrlEventSource::urlReceived, &CustomURLSchemeHandler::shared(),
                               &CustomURLSchemeHandler::openURL);
        m_reopenHandler =
            connect(m_urlEventSource, &UrlEventSource::reopenRequested, this, &AppDelegate::handleReopenRequest);
    }

    // Other windows (onboarding) may stand before the main window; only its controller counts.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* controller = qobject_cast<MainWindowController*>(WindowController::controllerForWindow(widget))) {
            m_windowController = controller;
        }
    }

    StateDocumentController::shared().setState(SignState());
}

void AppDelegate::applicationDidFinishLaunching() {
    Settings::shared().initialize();
    PresetController::shared().registerAllHotKeys();
    // The crash reporter is already running: the program's entry starts it before anything else.
    KLSignManager::sharedManager()->scanPorts();
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
    if (!hasVisibleWindows && m_windowController) {
        m_windowController->showWindow(this);
    }
    return true;
}

void AppDelegate::handleReopenRequest() {
    // The user started the application again: it comes forward, and the delegate decides
    // whether the main window shows.
    applicationShouldHandleReopen(hasVisibleWindows());
    activateApplication();
}

void AppDelegate::applicationWillTerminate() {
    // Each request that was answered as taken is carried out (its preset saved) before the record
    // is reset; from here on requests are refused as the application is quitting.
    if (m_urlEventSource) {
        m_urlEventSource->finish();
    }
    // The record the run ends with is on the disk before the process ends.
    StateDocumentController::shared().setStateOnDisk(SignState());
    disconnect(m_urlHandler);
    disconnect(m_reopenHandler);
}

void AppDelegate::globalWindow(QObject* /*sender*/) {
    if (m_windowController) {
        m_windowController->showWindow(this);
    }
    activateApplication();
}

void AppDelegate::turnSignOff(QObject* /*sender*/) {
    if (!m_windowController) {
        return;
    }
    if (SignControlViewController* screen = m_windowController->signControlViewController()) {
        screen->offHotKeySelected();
    }
}

void AppDelegate::activatePreset(QObject* /*sender*/, const SignPresetPtr& preset) {
    if (!m_windowController || !preset) {
        return;
    }
    SignControlViewController* screen = m_windowController->signControlViewController();
    if (screen == nullptr) {
        return;
    }
    auto& store = PresetController::shared();
    if (store.presets().contains(preset)) {
        screen->activate(preset);
        if (SignPresetCollectionViewController* grid = screen->presetCollectionViewController()) {
            grid->hotKeySelected(preset);
        }
        return;
    }
    store.setUnsavedPreset(preset);
    screen->activate(preset);
    screen->updateWithActiveStatus();
}

std::optional<QString> AppDelegate::feedURLString(QObject* /*updater*/) const {
    return Configuration::feedUrl().toString();
}
