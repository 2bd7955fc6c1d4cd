#pragma once

#include "platform/sign/KLSign.h"
#include "view_controllers/SignControlViewController.h"
#include "view_controllers/title_bar/TitleBarAccessoryViewController.h"
#include "window_controllers/WindowController.h"

#include <QMetaObject>
#include <QPointer>

class KLSignManager;

/// The main window's controller: gives the window its look, adds the title-bar accessory that
/// shows whether a sign is connected, starts onboarding until it is complete, and chooses the
/// current sign from the sign manager's list. Each change of the current sign is recorded in the
/// state document, handed to the main screen and shown in the title bar.
class MainWindowController : public WindowController {
    Q_OBJECT
public:
    static const QString showOnboardingSegue;

    explicit MainWindowController(QObject* parent = nullptr);
    ~MainWindowController() override;

    /// The current sign.
    KLSign* sign() const { return m_sign; }
    TitleBarAccessoryViewController* titleBarAccessoryViewController() const {
        return m_titleBarAccessoryViewController;
    }
    SignControlViewController* signControlViewController() const { return m_signControlViewController; }
    KLSignManager& signManager() const { return m_signManager; }

    void windowDidLoad() override;

private:
    void availableSignsChanged();
    void addConnectedAccessoryView();
    /// Assigns the current sign and runs the change step.
    void setSign(KLSign* sign);

    QPointer<KLSign> m_sign;
    QPointer<TitleBarAccessoryViewController> m_titleBarAccessoryViewController;
    QPointer<SignControlViewController> m_signControlViewController;
    KLSignManager& m_signManager;
    QMetaObject::Connection m_signsObserver;
};
