/*
 * Fills the first onboarding page with what a preset is and how tiles light the sign, and adds a
 * Sign In… button before Next that opens the login sheet.
 */
#include "view_controllers/onboarding/PresetOnboardingViewController.h"

#include "view_controllers/onboarding/LoginViewController.h"

#include <QHBoxLayout>
#include <QPushButton>

PresetOnboardingViewController::PresetOnboardingViewController(QObject* parent) : OnboardingPage(parent) {}

PresetOnboardingViewController::~PresetOnboardingViewController() = default;

QString PresetOnboardingViewController::heading() const {
    return tr("Light your sign with presets");
}

QString PresetOnboardingViewController::text() const {
    return tr("<p>A preset is a name, an emoji and a colour, and it can have a global hot key. Each preset is a "
              "round tile in the main window.</p>"
              "<p><b>Click a tile</b> to light the sign in its colour; the tile gets a ring. Click the lit tile "
              "again to switch the sign off. Drag tiles to reorder them and right-click one to remove it.</p>");
}

void PresetOnboardingViewController::addButtons(QHBoxLayout* layout, QWidget* view) {
    auto* login = new QPushButton(tr("Sign In…"), view);
    login->setObjectName(QStringLiteral("signInButton"));
    // Not an auto-default, so Return still goes to Next.
    login->setAutoDefault(false);
    connect(login, &QPushButton::clicked, this, [this, login] { showLogin(login); });
    layout->addWidget(login);
    addNextButton(layout, view);
}

void PresetOnboardingViewController::showLogin(QObject* /*sender*/) {
    // The login controller is created once, parented to this page, and reused on later clicks; if
    // it is ever destroyed, the QPointer is null and a new one is made.
    if (!m_login) {
        m_login = new LoginViewController(this);
    }
    presentViewControllerAsSheet(m_login);
}
