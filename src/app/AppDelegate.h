#pragma once

#include "model/HotKeyActionTarget.h"
#include "model/SignPreset.h"
#include "platform/updater/UpdateChecker.h"
#include "platform/urlevents/UrlEventSource.h"
#include "window_controllers/MainWindowController.h"
#include "window_controllers/OnboardingWindowController.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class QAction;

/// Carries the application through start-up and shut-down and receives the actions of the global
/// hot keys and of kelvaro:// requests: show the main window, turn the sign off, light a preset.
/// It owns no window; it reaches the sign through the main window's controller and its main
/// screen. While it exists it is the shared target of the hot keys and kelvaro:// requests.
class AppDelegate : public QObject, public HotKeyActionTarget, public UpdateCheckerDelegate {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    MainWindowController* windowController() const { return m_windowController; }
    /// The onboarding window's controller while onboarding is shown at this launch.
    OnboardingWindowController* onboardingControler() const { return m_onboardingControler; }
    void setOnboardingControler(OnboardingWindowController* controller) { m_onboardingControler = controller; }
    /// The update checker and its menu item, placed by the main storyboard.
    UpdateChecker* softwareUpdater() const { return m_softwareUpdater; }
    void setSoftwareUpdater(UpdateChecker* updater) { m_softwareUpdater = updater; }
    QAction* checkForUpdatesMenuItem() const { return m_checkForUpdatesMenuItem; }
    void setCheckForUpdatesMenuItem(QAction* item) { m_checkForUpdatesMenuItem = item; }

    /// Where kelvaro:// URLs and reopen requests come from; between will-finish-launching and
    /// will-terminate its URLs reach the URL-scheme handler and its reopen requests
    /// applicationShouldHandleReopen.
    void setUrlEventSource(UrlEventSource* source) { m_urlEventSource = source; }

    /// Installs the kelvaro:// handler, finds the main window's controller and resets the state
    /// document.
    void applicationWillFinishLaunching();
    /// Registers the settings defaults and starts the search for signs.
    void applicationDidFinishLaunching();
    /// Shows the main window when no window is visible; always true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    void applicationDidBecomeActive() {}
    void applicationDidUnhide() {}
    /// Carries out the kelvaro:// requests already accepted (later ones are refused), then resets
    /// the state document and removes the kelvaro:// handler; the sign keeps showing what it shows.
    void applicationWillTerminate();

    /// The show-window key: shows the main window and brings the application forward.
    void globalWindow(QObject* sender) override;
    /// The sign-off key.
    void turnSignOff(QObject* sender) override;
    /// A preset key or a kelvaro:// request: lights the preset; one that is not in the saved list
    /// (by identity) becomes the unsaved preset and shows in the status strip.
    void activatePreset(QObject* sender, const SignPresetPtr& preset) override;

    /// The address of the update feed, for the update checker.
    std::optional<QString> feedURLString(QObject* updater) const override;

private:
    void handleReopenRequest();

    QPointer<MainWindowController> m_windowController;
    QPointer<OnboardingWindowController> m_onboardingControler;
    QPointer<UpdateChecker> m_softwareUpdater;
    QPointer<QAction> m_checkForUpdatesMenuItem;
    QPointer<UrlEventSource> m_urlEventSource;
    QMetaObject::Connection m_urlHandler;
    QMetaObject::Connection m_reopenHandler;
};
