#pragma once

#include "view_controllers/onboarding/OnboardingPage.h"

/// The login sheet, shown from the first onboarding page: Kelvaro needs no account, and Slack is
/// signed in to from the preferences.
class LoginViewController final : public OnboardingPage {
    Q_OBJECT
public:
    explicit LoginViewController(QObject* parent = nullptr);
    ~LoginViewController() override;

protected:
    QString heading() const override;
    QString text() const override;
    QString skipTitle() const override;
    void addButtons(QHBoxLayout* layout, QWidget* view) override;
};
