#include "OnboardingWindowController.h"

#include "TitleBarBackgroundView.h"
#include "Window.h"
#include "onboarding/KeyboardShortcutsOnboardingViewController.h"
#include "onboarding/PresetOnboardingViewController.h"
#include "onboarding/WhyOnboardingViewController.h"

#include <QList>
#include <QWidget>

OnboardingWindowController::OnboardingWindowController(QObject* parent) : WindowController(parent) {}

OnboardingWindowController::~OnboardingWindowController() = default;

OnboardingWindowController* OnboardingWindowController::instantiateController(QObject* parent) {
    auto* controller = new OnboardingWindowController(parent);
    auto* window = new Window;
    window->setObjectName(QStringLiteral("onboardingWindow"));
    window->setWindowTitle(tr("Welcome to Kelvaro"));
    // Onboarding follows the desktop's look; the red bar belongs to the main window.
    window->titleBarView()->hide();
    window->setResizable(false);
    controller->setWindow(window);

    const QList<OnboardingPage*> pages = {new PresetOnboardingViewController(controller),
                                          new WhyOnboardingViewController(controller),
                                          new KeyboardShortcutsOnboardingViewController(controller)};
    const auto show = [controller](OnboardingPage* page) {
        controller->setContentViewController(page);
        page->view()->show();
    };
    for (qsizetype index = 0; index < pages.size(); ++index) {
        OnboardingPage* page = pages.at(index);
        if (index + 1 < pages.size()) {
            connect(page, &OnboardingPage::nextPageRequested, controller,
                    [show, next = pages.at(index + 1)] { show(next); });
        }
        if (index > 0) {
            connect(page, &OnboardingPage::previousPageRequested, controller,
                    [show, previous = pages.at(index - 1)] { show(previous); });
        }
    }
    show(pages.first());
    controller->windowDidLoad();
    return controller;
}
