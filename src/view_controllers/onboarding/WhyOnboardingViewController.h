#pragma once

#include "view_controllers/onboarding/OnboardingPage.h"

/// The second onboarding page: what the sign tells the people around you.
class WhyOnboardingViewController final : public OnboardingPage {
    Q_OBJECT
public:
    explicit WhyOnboardingViewController(QObject* parent = nullptr);
    ~WhyOnboardingViewController() override;

protected:
    QString heading() const override;
    QString text() const override;
    void addButtons(QHBoxLayout* layout, QWidget* view) override;
};
