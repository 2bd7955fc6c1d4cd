#pragma once

#include "window_controllers/WindowController.h"

#include <memory>

/// The onboarding window's controller. It adds nothing to a window controller: the scene's
/// builder, instantiateController(), makes the window with its three pages and the way between
/// them.
class OnboardingWindowController final : public WindowController {
    Q_OBJECT
public:
    explicit OnboardingWindowController(QObject* parent = nullptr);
    ~OnboardingWindowController() override;

    /// The onboarding scene: a window showing the presets page first; Next and Back move between
    /// the presets, why and keyboard-shortcuts pages. The window is made but not shown.
    static OnboardingWindowController* instantiateController(QObject* parent = nullptr);
};
