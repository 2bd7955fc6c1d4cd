/*
 * Supplies the content of one onboarding page: a translated heading, a body of two HTML
 * paragraphs, and a Back and a Next button. Each method is an override that returns or adds what
 * the OnboardingPage base asks for, and the page keeps no state of its own.
 */
#include "view_controllers/onboarding/WhyOnboardingViewController.h"

WhyOnboardingViewController::WhyOnboardingViewController(QObject* parent) : OnboardingPage(parent) {}

WhyOnboardingViewController::~WhyOnboardingViewController() = default;

QString WhyOnboardingViewController::heading() const {
    return tr("Let people know when to come by");
}

QString WhyOnboardingViewController::text() const {
    return tr("<p>The sign tells the people around you at a glance whether you are free, in a meeting or "
              "focusing, without a word and without opening a chat.</p>"
              "<p>Kelvaro can also send each change to a webhook and set your Slack status, so colleagues who are "
              "not in the room see it too.</p>");
}

void WhyOnboardingViewController::addButtons(QHBoxLayout* layout, QWidget* view) {
    addBackButton(layout, view);
    addNextButton(layout, view);
}
