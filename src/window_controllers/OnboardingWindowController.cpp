#include "window_controllers/OnboardingWindowController.h"

#include "view_controllers/onboarding/KeyboardShortcutsOnboardingViewController.h"
#include "view_controllers/onboarding/PresetOnboardingViewController.h"
#include "view_controllers/onboarding/WhyOnboardingViewController.h"
#include "views/TitleBarBackgroundView.h"
#include "window_controllers/Window.h"

#include <QList>
#include <QPushButton>
#include <QShortcut>
#include <QWidget>
#include <algorithm>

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
    // All pages take the height of the tallest, so the window keeps its size and Next and Back stay
    // under the pointer from page to page.
    int pageHeight = 0;
    for (OnboardingPage* page : pages) {
        QWidget* view = page->view();
        // Wrapped text needs the page's own width to know its height.
        pageHeight = std::max(pageHeight, view->hasHeightForWidth() ? view->heightForWidth(view->minimumWidth())
                                                                    : view->sizeHint().height());
    }
    for (OnboardingPage* page : pages) {
        page->view()->setMinimumHeight(pageHeight);
    }
    const auto show = [controller](OnboardingPage* page) {
        controller->setContentViewController(page);
        page->view()->show();
        // Enter moves on from every page, also right after Next or Back.
        if (QPushButton* button = page->mainButton()) {
            button->setDefault(true);
            button->setFocus(Qt::OtherFocusReason);
        }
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
    // Escape leaves as Skip does: onboarding opens again at the next launch.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    connect(escape, &QShortcut::activated, controller, [controller] {
        if (auto* page = qobject_cast<OnboardingPage*>(controller->contentViewController())) {
            page->skip(page->skipButton());
        }
    });
    controller->windowDidLoad();
    return controller;
}
