#pragma once

#include "view_controllers/onboarding/OnboardingPage.h"

/// The last onboarding page: the built-in global keys and kelvaro:// links. Its Done button marks
/// onboarding complete, so the window does not open at the next launch.
class KeyboardShortcutsOnboardingViewController final : public OnboardingPage {
    Q_OBJECT
public:
    explicit KeyboardShortcutsOnboardingViewController(QObject* parent = nullptr);
    ~KeyboardShortcutsOnboardingViewController() override;

    /// Writes "OnboardingComplete" true and leaves the page.
    void done(QObject* sender);

protected:
    QString heading() const override;
    QString text() const override;
    void addContent(QVBoxLayout* layout, QWidget* view) override;
    void addButtons(QHBoxLayout* layout, QWidget* view) override;
};
