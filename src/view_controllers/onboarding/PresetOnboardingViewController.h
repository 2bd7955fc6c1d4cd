#pragma once

#include "view_controllers/onboarding/LoginViewController.h"
#include "view_controllers/onboarding/OnboardingPage.h"

/// The first onboarding page: what a preset is and how a tile lights the sign. Its Sign In…
/// button shows the login sheet.
class PresetOnboardingViewController final : public OnboardingPage {
    Q_OBJECT
public:
    explicit PresetOnboardingViewController(QObject* parent = nullptr);
    ~PresetOnboardingViewController() override;

    /// Presents the login sheet over this page.
    void showLogin(QObject* sender);
    /// The login sheet's controller, once made.
    LoginViewController* loginViewController() const { return m_login; }

protected:
    QString heading() const override;
    QString text() const override;
    void addButtons(QHBoxLayout* layout, QWidget* view) override;

private:
    QPointer<LoginViewController> m_login;
};
