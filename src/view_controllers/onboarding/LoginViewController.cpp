/*
 * Supplies the login sheet's words and renames Skip to Close. addButtons() adds nothing, so the
 * base class's Skip button, which leaves through dismissOrCloseWindow(), is the sheet's only
 * button.
 */
#include "view_controllers/onboarding/LoginViewController.h"

LoginViewController::LoginViewController(QObject* parent) : OnboardingPage(parent) {}

LoginViewController::~LoginViewController() = default;

QString LoginViewController::heading() const {
    return tr("No account needed");
}

QString LoginViewController::text() const {
    return tr("<p>Kelvaro keeps your presets, your settings and your sign on this computer, so there is nothing "
              "to sign in to.</p>"
              "<p>To show your status in Slack as well, sign in to Slack at any time under "
              "<b>Preferences → Integrations</b>.</p>");
}

QString LoginViewController::skipTitle() const {
    return tr("Close");
}

void LoginViewController::addButtons(QHBoxLayout* /*layout*/, QWidget* /*view*/) {}
